#include "SearchField.h"

#include <QKeyEvent>

#include "ClearButton.h"
#include "EscapeClaim.h"

namespace morvex {
namespace {
constexpr int kPageRows = 10;
}  // namespace

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    AddClearButton(this);
    setPlaceholderText(QStringLiteral("検索 (Ctrl+K)"));
    setToolTip(QStringLiteral(
        "すべてのサイトの項目名と、ローカルのページの本文を検索します。\n"
        "「site:名前 語」または「名前: 語」で、ファイル名が「名前」で始まるサイトだけを検索します"
        "（例: site:html title、cpp: push_back）。\n"
        "↑↓ で候補を選び、Enter で開きます。Escape で入力を消して目次に戻ります。"));
    // The application's Escape hook asks before the key reaches the field.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { ClaimEscape(this, !text.isEmpty()); });
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain) {
        switch (event->key()) {
            case Qt::Key_Down:
                emit moveRequested(1);
                return;
            case Qt::Key_Up:
                emit moveRequested(-1);
                return;
            case Qt::Key_PageDown:
                emit moveRequested(kPageRows);
                return;
            case Qt::Key_PageUp:
                emit moveRequested(-kPageRows);
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                emit openRequested();
                return;
            case Qt::Key_Escape:
                if (text().isEmpty()) break;
                clear();
                return;
            default:
                break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace morvex
