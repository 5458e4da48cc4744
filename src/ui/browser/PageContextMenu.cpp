/*
 * Extends the menu the current pane creates with link, print and PDF actions. A right-click
 * reaches popup through the pane's signal, and create builds a new menu from the pane's state at
 * that moment. Opening a link in a new tab is left to whoever listens to openInNewTab; printing
 * goes to the PagePrinter.
 */
#include "PageContextMenu.h"

#include <QMenu>

#include "BrowserPane.h"
#include "FailureReport.h"
#include "OpenWithShell.h"
#include "PagePrinter.h"

namespace morvex {

PageContextMenu::PageContextMenu(BrowserPane* pane, PagePrinter* printer, QObject* parent)
    : QObject(parent), pane_(nullptr), printer_(printer) {
    // pane_ starts null, so that setPane sees a change and makes the connection.
    setPane(pane);
}

void PageContextMenu::setPane(BrowserPane* pane) {
    if (pane_ == pane) return;
    // Without this, a right-click in the pane left behind would still open a menu, built for the
    // new pane.
    if (pane_) pane_->disconnect(this);
    pane_ = pane;
    connect(pane_, &BrowserPane::ContextMenuRequested, this, &PageContextMenu::popup);
}

QMenu* PageContextMenu::create() {
    QMenu* menu = pane_->CreateContextMenu();
    if (!menu) return nullptr;
    const QUrl link = pane_->ContextMenuLink();
    if (link.isValid() && !link.isEmpty() &&
        link.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) != 0) {
        auto* open = new QAction(tr("既定のブラウザーでリンクを開く"), menu);
        open->setObjectName(QStringLiteral("OpenLinkInDefaultBrowser"));
        // The link is captured by value: it must still be the one clicked when the action is
        // triggered.
        connect(open, &QAction::triggered, this,
                [this, link] {
                    RunHandler([this, &link] {
                        const QString refused = OpenWithShell(link.toString(), HandOffOrigin::ContextMenuLink);
                        if (!refused.isEmpty()) emit pane_->StatusTextChange(refused);
                    });
                });
        auto* tab = new QAction(tr("新しいタブで開く"), menu);
        tab->setObjectName(QStringLiteral("OpenLinkInNewTab"));
        connect(tab, &QAction::triggered, this, [this, link] { emit openInNewTab(link); });
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
        // Both go before the engine's first item, giving open, tab, separator, then the rest; in
        // an empty menu a null `first` appends them.
        menu->insertAction(first, open);
        menu->insertAction(first, tab);
        if (first) menu->insertSeparator(first);
    }

    menu->addSeparator();
    QAction* print = menu->addAction(tr("印刷…"), this, [this] { printer_->print(); });
    print->setObjectName(QStringLiteral("PrintPage"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    QAction* pdf = menu->addAction(tr("PDF として保存…"), this, [this] { printer_->saveAsPdf(); });
    pdf->setObjectName(QStringLiteral("SaveAsPdf"));
    return menu;
}

void PageContextMenu::popup(const QPoint& at) {
    if (QMenu* menu = create()) menu->popup(pane_->view()->mapToGlobal(at));
}

}  // namespace morvex
