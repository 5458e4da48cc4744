/*
 * Paints the rows of a HitListModel and tells the view how tall they are. sizeHint() takes its
 * line count from LinesOf(), and paint() moves down one font height per line, so the two must
 * agree for each kind of row. Text goes through DrawRuns(), which switches between plain and bold
 * pieces and shortens what does not fit.
 */
#include "HitDelegate.h"

#include <QApplication>
#include <QPainter>

#include "HitListModel.h"

namespace morvex {
namespace {

constexpr int kMargin = 3;  // around the lines of a hit
constexpr int kIndent = 4;

// Must match the lines paint() draws. A keyword hit without detail gets one line; paint() still
// passes its empty detail to DrawRuns(), which then draws nothing.
int LinesOf(const HitRow& row) {
    switch (row.kind) {
        case HitRow::Kind::Group:
            return 1;
        case HitRow::Kind::Keyword:
            return row.detail.isEmpty() ? 1 : 2;
        case HitRow::Kind::Page:
            return 3;
    }
    return 1;
}

// When the text before the first match takes more than a third of the line,
// only its last part is kept, after "…", so that the match shows.
void BringFirstRunIntoView(const QFont& font, int width, QString& text,
                           std::vector<std::pair<int, int>>& runs) {
    if (runs.empty() || runs.front().first == 0) return;
    const QFontMetrics metrics(font);
    const int before = metrics.horizontalAdvance(text.left(runs.front().first));
    // With a width of 300, a match that starts 90 pixels in is left alone; one at 150 is moved
    // only if the whole text is wider than 300.
    if (before <= width / 3 || metrics.horizontalAdvance(text) <= width) return;
    int start = runs.front().first;
    // Steps back from the match while the text kept before it stays under a quarter of the width,
    // 75 pixels of 300, which leaves the reader some context.
    while (start > 0 && metrics.horizontalAdvance(text.mid(start - 1, runs.front().first - start + 1)) < width / 4)
        --start;
    // Starting on a low surrogate would split a character in two, so its other half is kept as
    // well.
    if (start > 0 && text.at(start).isLowSurrogate()) --start;
    const QString ellipsis = QStringLiteral("…");
    text = ellipsis + text.mid(start);
    // Keeps the runs on the same characters: with start at 40, a run at 52 moves to 13, one place
    // for the ellipsis and twelve for the text kept before it.
    for (auto& run : runs) run.first += int(ellipsis.size()) - start;
}

// Draws `text` on one line from `left`, the runs in bold, cut off with "…"
// where it would pass `right`.
void DrawRuns(QPainter* painter, const QFont& font, int left, int right, int baseline,
              QString text, std::vector<std::pair<int, int>> runs) {
    // May rewrite both text and runs, which is why this function takes them by value.
    BringFirstRunIntoView(font, right - left, text, runs);
    QFont bold = font;
    bold.setBold(true);
    int x = left;
    int at = 0;
    // Draws one stretch at x and moves x past it. Once x reaches the right edge, later stretches
    // are skipped.
    auto piece = [&](int start, int length, const QFont& f) {
        if (length <= 0 || x >= right) return;
        const QFontMetrics metrics(f);
        QString part = text.mid(start, length);
        const bool cut = x + metrics.horizontalAdvance(part) > right;
        if (cut) {
            part = metrics.elidedText(part, Qt::ElideRight, right - x);
            // If not even an ellipsis was left by the shortening, one is drawn anyway to mark the
            // cut.
            if (part.isEmpty()) part = QStringLiteral("…");
        }
        painter->setFont(f);
        painter->drawText(QPoint(x, baseline), part);
        x = cut ? right : x + metrics.horizontalAdvance(part);  // nothing more fits once cut
    };
    // Runs are pairs of start and length, and must be in ascending order without overlap. For
    // "std::map" with the run (5, 3), the first five characters are plain, the next three bold,
    // and the empty rest is skipped.
    for (const auto& run : runs) {
        piece(at, run.first - at, font);
        piece(run.first, run.second, bold);
        at = run.first + run.second;
    }
    piece(at, int(text.size()) - at, font);
}

}  // namespace

HitDelegate::HitDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize HitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const HitListModel*>(index.model());
    const int lines = model ? LinesOf(model->hit(index.row())) : 1;
    // With a font height of 18, a page hit is 3 * 18 + 2 * 3 = 60 pixels tall.
    const int height = QFontMetrics(option.font).height();
    return QSize(option.rect.width(), lines * height + 2 * kMargin);
}

void HitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const auto* model = qobject_cast<const HitListModel*>(index.model());
    if (!model) return;
    const HitRow& row = model->hit(index.row());
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // The style is to paint only the row's background and selection; the text is drawn below,
    // where parts of it can be bold.
    panel.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    // The view uses the same painter for other rows, so pen and font changes must be undone at the
    // end.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor dim = ink;
    dim.setAlphaF(0.6);
    const QFontMetrics metrics(option.font);
    const int left = option.rect.left() + kIndent;
    const int right = option.rect.right() - kIndent;
    int baseline = option.rect.top() + kMargin + metrics.ascent();
    auto nextLine = [&] { baseline += metrics.height(); };

    if (row.kind == HitRow::Kind::Group) {
        painter->fillRect(option.rect, palette.color(QPalette::AlternateBase));
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        // The heading cannot be chosen, which would draw it greyed out.
        painter->setPen(palette.color(QPalette::Active, QPalette::Text));
        // One run over the whole text makes the heading bold.
        DrawRuns(painter, option.font, left, right, baseline, row.text, {{0, int(row.text.size())}});
    } else if (row.kind == HitRow::Kind::Keyword) {
        // The site's search key, at the right of the name: what "KEY:" takes.
        int nameRight = right;
        if (!row.key.isEmpty()) {
            const int pad = 3;
            const int width = metrics.horizontalAdvance(row.key) + 2 * pad;
            // A key that would take a third of the line or more is left out, and the name then has
            // the full width: on a line of 300 the tag must be narrower than 100.
            if (width < (right - left) / 3) {
                const QRect tag(right - width, baseline - metrics.ascent(), width, metrics.height());
                painter->setPen(dim);
                painter->drawRoundedRect(tag.adjusted(0, 1, 0, -1), 3, 3);
                painter->drawText(tag, Qt::AlignCenter, row.key);
                // The name now ends short of the tag, so a long one is cut instead of running into
                // it.
                nameRight = tag.left() - kIndent;
            }
        }
        painter->setPen(ink);
        DrawRuns(painter, option.font, left, nameRight, baseline, row.text, row.bold);
        nextLine();
        painter->setPen(dim);
        DrawRuns(painter, option.font, left + kIndent, right, baseline, row.detail, {});
    } else {
        painter->setPen(ink);
        DrawRuns(painter, option.font, left, right, baseline, row.text, {});
        nextLine();
        DrawRuns(painter, option.font, left + kIndent, right, baseline, row.snippet, row.snippetBold);
        nextLine();
        painter->setPen(dim);
        DrawRuns(painter, option.font, left + kIndent, right, baseline, row.detail, {});
    }
    painter->restore();
}

}  // namespace morvex
