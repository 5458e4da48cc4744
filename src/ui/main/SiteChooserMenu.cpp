// The site chooser's context menu: the user hides a book (or site) that they
// never read, from the chooser and from search, and shows it again.
#include <QMenu>

#include "FailureReport.h"
#include "HiddenSites.h"
#include "MorvexMainForm.h"
#include "SiteChooser.h"
#include "TextCodec.h"

namespace morvex {

void TMorvexMainForm::showSiteChooserMenu(const QPoint& at) {
    const auto* hiding = dynamic_cast<const HidingSiteProvider*>(provider_.get());
    if (!hiding) return;
    const HiddenSites& hidden = hiding->hidden();
    const std::vector<CatalogItem>& catalog = controller_->Catalog();
    const int current = SiteList->currentIndex();

    QMenu menu(this);
    QAction* hide = menu.addAction(QStringLiteral("この本を隠す"));
    // The last site stays: with none the window would have nothing to show.
    hide->setEnabled(current >= 0 && std::size_t(current) < catalog.size() && catalog.size() > 1);
    QMenu* again = menu.addMenu(QStringLiteral("隠した本を表示"));
    const std::vector<HiddenSites::Site> sites = hidden.Read();
    again->setEnabled(!sites.empty());
    for (const HiddenSites::Site& site : sites) {
        const QString caption = site.caption.empty() ? QString::fromStdString(site.path) : DecodeBytes(site.caption);
        QAction* action = again->addAction(caption);
        action->setToolTip(QString::fromStdString(site.path));
        connect(action, &QAction::triggered, this, [this, hidden, path = site.path] {
            RunHandler([&] {
                hidden.Show(path);
                UpdateSiteListClick();
            });
        });
    }
    if (sites.size() > 1) {
        again->addSeparator();
        connect(again->addAction(QStringLiteral("すべて表示")), &QAction::triggered, this, [this, hidden, sites] {
            RunHandler([&] {
                for (const HiddenSites::Site& site : sites) hidden.Show(site.path);
                UpdateSiteListClick();
            });
        });
    }
    connect(hide, &QAction::triggered, this, [this, hidden, item = hide->isEnabled() ? catalog[std::size_t(current)] : CatalogItem{}] {
        RunHandler([&] {
            hidden.Hide(item);
            UpdateSiteListClick();
        });
    });
    menu.exec(SiteList->mapToGlobal(at));
}

}  // namespace morvex
