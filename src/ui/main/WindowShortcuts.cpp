#include "WindowShortcuts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "FindBar.h"
#include "MorvexMainForm.h"
#include "PagePrinter.h"
#include "TabbedBrowser.h"
#include "ZoomControl.h"

namespace morvex {

namespace {

QKeySequence Keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

}  // namespace

template <typename Action>
void WindowShortcuts::bind(const QList<QKeySequence>& keys, Action action, bool repeats) {
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, &form_);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(repeats);
        connect(shortcut, &QShortcut::activated, this, action);
    }
}

WindowShortcuts::WindowShortcuts(TMorvexMainForm& form) : QObject(&form), form_(form) {
    TMorvexMainForm* f = &form;
    bind({Keys(Qt::Key_F5), Keys(Qt::CTRL | Qt::Key_R)}, [f] { f->RefreshBtnClick(); });
    bind({Keys(Qt::CTRL | Qt::Key_L), Keys(Qt::ALT | Qt::Key_D)}, [f] {
        f->URLEdit->setFocus(Qt::ShortcutFocusReason);
        f->URLEdit->lineEdit()->selectAll();
    });
    bind({Keys(Qt::ALT | Qt::Key_Home)}, [f] { f->HomeBtnClick(); });
    bind({Keys(Qt::ALT | Qt::Key_Left)}, [f] { f->BackBtnClick(); });
    bind({Keys(Qt::ALT | Qt::Key_Right)}, [f] { f->ForwardBtnClick(); });
    bind({Keys(Qt::CTRL | Qt::Key_F)}, [f] { f->findBar()->open(); });
    // Held down, these go on stepping through the matches or the levels.
    bind({Keys(Qt::Key_F3)}, [f] { f->findBar()->findNext(); }, true);
    bind({Keys(Qt::SHIFT | Qt::Key_F3)}, [f] { f->findBar()->findPrevious(); }, true);
    // Plus is Shift+; on a Japanese keyboard and Shift+= on others; Ctrl+=
    // and Ctrl+; are taken as plus too, as browsers do.
    bind({Keys(Qt::CTRL | Qt::Key_Plus), Keys(Qt::CTRL | Qt::Key_Equal),
          Keys(Qt::CTRL | Qt::Key_Semicolon)},
         [f] { f->zoom()->zoomIn(); }, true);
    bind({Keys(Qt::CTRL | Qt::Key_Minus)}, [f] { f->zoom()->zoomOut(); }, true);
    bind({Keys(Qt::CTRL | Qt::Key_0)}, [f] { f->zoom()->reset(); });
    bind({Keys(Qt::CTRL | Qt::Key_P)}, [f] { f->printer()->print(); });
    // Tabs, with the keys browsers use.
    bind({Keys(Qt::CTRL | Qt::Key_T)}, [f] { f->NewTab(); });
    bind({Keys(Qt::CTRL | Qt::Key_W), Keys(Qt::CTRL | Qt::Key_F4)}, [f] { f->CloseTab(); });
    bind({Keys(Qt::CTRL | Qt::Key_Tab), Keys(Qt::CTRL | Qt::Key_PageDown)}, [f] { f->tabs()->step(1); }, true);
    bind({Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          Keys(Qt::CTRL | Qt::Key_PageUp)},
         [f] { f->tabs()->step(-1); }, true);
    // Alt+1 to Alt+8 choose a tab, Alt+9 the last one.
    for (int n = 1; n <= 9; ++n) {
        bind({Keys(Qt::ALT | Qt::Key(Qt::Key_0 + n))}, [f, n] {
            TabbedBrowser* tabs = f->tabs();
            tabs->setCurrentIndex(n == 9 ? tabs->count() - 1 : n - 1);
        });
    }
    // The pointer's buttons anywhere in the window, before the control under
    // it takes them (a click of the back button on the outline would select).
    qApp->installEventFilter(this);
}

bool WindowShortcuts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button != Qt::BackButton && button != Qt::ForwardButton) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &form_) return false;
    // The page has them from the browser pane itself.
    if (form_.WebBrowser->isAncestorOf(widget)) return false;
    if (type == QEvent::MouseButtonPress) {
        if (button == Qt::BackButton)
            form_.BackBtnClick();
        else
            form_.ForwardBtnClick();
    }
    return true;
}

}  // namespace morvex
