#pragma once

#include <QStyledItemDelegate>

namespace morvex {

// Draws a hit: the name with what matched in bold and, dimmed below it, the
// site (and the categories when the name alone is ambiguous); a page found by
// its text as its title, a line of its text with the match in bold, and the
// site; the heading of the full-text group as a bold label.
class HitDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HitDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace morvex
