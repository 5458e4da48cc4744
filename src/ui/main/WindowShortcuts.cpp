#include "WindowShortcuts.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QWebEngineView>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "FindBar.h"
#include "MorvexMainForm.h"
#include "PagePrinter.h"
#include "ZoomControl.h"

namespace morvex {

namespace {

QKeySequence Keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

}  // namespace

template <typename Action>
void WindowShortcuts::bind(QList<QKeySequence> keys, const QString& description, Action action) {
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, &form_);
        shortcut->setContext(Qt::WindowShortcut);
        // Held down, a key repeats: stepping the zoom or the matches goes on.
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    shortcuts_.append(Shortcut{std::move(keys), description});
}

WindowShortcuts::WindowShortcuts(TMorvexMainForm& form) : QObject(&form), form_(form) {
    TMorvexMainForm* f = &form;
    bind({Keys(Qt::Key_F5), Keys(Qt::CTRL | Qt::Key_R)}, tr("再読み込み (読み込み中なら中止)"),
         [f] { f->RefreshBtnClick(); });
    bind({Keys(Qt::CTRL | Qt::Key_L), Keys(Qt::ALT | Qt::Key_D)}, tr("アドレス欄へ移動して全選択"),
         [f] {
             f->URLEdit->setFocus(Qt::ShortcutFocusReason);
             f->URLEdit->lineEdit()->selectAll();
         });
    bind({Keys(Qt::ALT | Qt::Key_Home)}, tr("サイトのトップページ"), [f] { f->HomeBtnClick(); });
    bind({Keys(Qt::ALT | Qt::Key_Left)}, tr("前のページに戻る"), [f] { f->BackBtnClick(); });
    bind({Keys(Qt::ALT | Qt::Key_Right)}, tr("次のページに進む"), [f] { f->ForwardBtnClick(); });
    bind({Keys(Qt::CTRL | Qt::Key_F)}, tr("ページ内検索"), [f] { f->findBar()->open(); });
    bind({Keys(Qt::Key_F3)}, tr("次の一致箇所"), [f] { f->findBar()->findNext(); });
    bind({Keys(Qt::SHIFT | Qt::Key_F3)}, tr("前の一致箇所"), [f] { f->findBar()->findPrevious(); });
    // Plus is Shift+; on a Japanese keyboard and Shift+= on others; Ctrl+=
    // and Ctrl+; are taken as plus too, as browsers do.
    bind({Keys(Qt::CTRL | Qt::Key_Plus), Keys(Qt::CTRL | Qt::Key_Equal),
          Keys(Qt::CTRL | Qt::Key_Semicolon)},
         tr("拡大"), [f] { f->zoom()->zoomIn(); });
    bind({Keys(Qt::CTRL | Qt::Key_Minus)}, tr("縮小"), [f] { f->zoom()->zoomOut(); });
    bind({Keys(Qt::CTRL | Qt::Key_0)}, tr("等倍 (100%)"), [f] { f->zoom()->reset(); });
    bind({Keys(Qt::CTRL | Qt::Key_P)}, tr("印刷"), [f] { f->printer()->print(); });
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
    if (QWidget* view = form_.WebBrowser->view(); view && (view == widget || view->isAncestorOf(widget)))
        return false;
    if (type == QEvent::MouseButtonPress) {
        if (button == Qt::BackButton)
            form_.BackBtnClick();
        else
            form_.ForwardBtnClick();
    }
    return true;
}

}  // namespace morvex
