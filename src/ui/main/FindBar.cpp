#include "FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "BrowserPane.h"
#include "ClearButton.h"
#include "EscapeClaim.h"

namespace morvex {

namespace {

QToolButton* MakeButton(QWidget* parent, const char* name, const QString& hint, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    button->setArrowType(arrow);
    return button;
}

}  // namespace

FindBar::FindBar(QWidget* parent, BrowserPane* pane) : QWidget(parent), pane_(pane) {
    setObjectName(QStringLiteral("FindBar"));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("FindEdit"));
    field_->setPlaceholderText(tr("ページ内を検索"));
    AddClearButton(field_);
    field_->installEventFilter(this);
    ClaimEscape(field_);
    previous_ = MakeButton(this, "FindPrevious", tr("前の一致箇所に移動します。"), Qt::UpArrow);
    next_ = MakeButton(this, "FindNext", tr("次の一致箇所に移動します。"), Qt::DownArrow);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("FindCount"));
    count_->setTextFormat(Qt::PlainText);
    count_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("8888 / 8888")));
    case_ = new QCheckBox(tr("大文字と小文字を区別"), this);
    case_->setObjectName(QStringLiteral("FindCase"));
    case_->setFocusPolicy(Qt::NoFocus);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("FindClose"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(tr("検索を閉じます。"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
    layout->addWidget(field_, 2);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addSpacing(4);
    layout->addWidget(count_);
    layout->addWidget(case_);
    layout->addStretch(1);
    layout->addWidget(close_);

    connect(field_, &QLineEdit::textChanged, this, [this] { search(false); });
    connect(case_, &QCheckBox::toggled, this, [this] {
        // The engine would take the same text again as a step to its next match.
        pane_->FindInPage(QString(), false, false);
        search(false);
    });
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close_, &QToolButton::clicked, this, &FindBar::close);
    setPane(pane, State{});
}

FindBar::State FindBar::state() const {
    return State{field_->text(), !isHidden(), case_->isChecked()};
}

void FindBar::setPane(BrowserPane* pane, const State& state) {
    if (pane_ && pane_ != pane) pane_->disconnect(this);
    pane_ = pane;
    connect(pane_, &BrowserPane::FoundInPage, this, &FindBar::showResult, Qt::UniqueConnection);
    const QSignalBlocker quietField(field_);
    const QSignalBlocker quietCase(case_);
    field_->setText(state.text);
    case_->setChecked(state.caseSensitive);
    count_->clear();
    setVisible(state.open);
}

QString FindBar::countText() const {
    return count_->text();
}

void FindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::close() {
    hide();
    pane_->FindInPage(QString(), false, false);
    count_->clear();
    pane_->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext() {
    if (isHidden()) open();
    search(false);
}

void FindBar::findPrevious() {
    if (isHidden()) open();
    search(true);
}

void FindBar::pageChanged() {
    count_->clear();
}

void FindBar::search(bool backward) {
    const QString text = field_->text();
    if (text.isEmpty()) count_->clear();
    pane_->FindInPage(text, backward, case_->isChecked());
}

void FindBar::showResult(int activeMatch, int numberOfMatches) {
    if (field_->text().isEmpty()) {
        count_->clear();
    } else if (numberOfMatches == 0) {
        count_->setText(tr("見つかりません"));
    } else {
        count_->setText(QStringLiteral("%1 / %2").arg(activeMatch).arg(numberOfMatches));
    }
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                search(key->modifiers() & Qt::ShiftModifier);
                return true;
            case Qt::Key_Escape:
                close();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace morvex
