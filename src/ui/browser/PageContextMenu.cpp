#include "PageContextMenu.h"

#include <QMenu>

#include "BrowserPane.h"
#include "FailureReport.h"
#include "OpenWithShell.h"
#include "PagePrinter.h"

namespace morvex {

PageContextMenu::PageContextMenu(BrowserPane* pane, PagePrinter* printer, QObject* parent)
    : QObject(parent), pane_(pane), printer_(printer) {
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
        connect(open, &QAction::triggered, this,
                [this, link] {
                    RunHandler([this, &link] {
                        const QString refused = OpenWithShell(link.toString(), HandOffOrigin::ContextMenuLink);
                        if (!refused.isEmpty()) emit pane_->StatusTextChange(refused);
                    });
                });
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
        menu->insertAction(first, open);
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
