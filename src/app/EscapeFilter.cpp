#include "EscapeFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include "EscapeClaim.h"

namespace morvex {
namespace {

// A modal box, an open popup list or a menu runs its own loop on Windows, which
// the program's hook never sees.
bool InsideOwnLoop(QObject* watched) {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    if (const auto* widget = qobject_cast<QWidget*>(watched)) {
        const QWidget* window = widget->window();
        return window->windowType() == Qt::Popup || qobject_cast<const QMenu*>(window);
    }
    if (const auto* window = qobject_cast<QWindow*>(watched)) return window->type() == Qt::Popup;
    return false;
}

}  // namespace

EscapeFilter::EscapeFilter(std::function<void()> endProgram, QObject* parent)
    : QObject(parent), endProgram_(std::move(endProgram)) {
    setObjectName(QStringLiteral("AppEvents"));
}

bool EscapeFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & Qt::AltModifier) &&
            !InsideOwnLoop(watched) && !ClaimsEscape(QApplication::focusWidget())) {
            endProgram_();
        }
    }
    return false;  // never handled: the key goes on to its control
}

}  // namespace morvex
