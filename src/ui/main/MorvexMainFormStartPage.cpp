// The main window's part in the start page: when it is shown, what it lists
// and where its links lead.
#include <unordered_map>

#include "BrowserPane.h"
#include "KeywordIndexBuilder.h"
#include "FailureReport.h"
#include "MorvexMainForm.h"
#include "StartPage.h"
#include "TextCodec.h"

namespace morvex {

void TMorvexMainForm::startupSettled() {
    if (startupSettled_ || isReading()) return;
    startupSettled_ = true;
    // Where the start-up would leave the page area empty.
    if (WebBrowser->showsNothing()) WebBrowser->Navigate(StartPage::Address());
    emit startupEnded();
}

void TMorvexMainForm::updateStartPageSites(bool catalogRead) {
    std::unordered_map<std::string, std::size_t> counts;
    if (const std::shared_ptr<const KeywordIndex> index = search_->keywords().Snapshot()) {
        for (const KeywordSite& site : index->sites) {
            if (site.keywords) counts.emplace(site.path, site.keywords->size());
        }
    }
    StartPageContent content = startPage_->content();
    content.catalogRead = content.catalogRead || catalogRead;
    content.sites.clear();
    for (const CatalogItem& item : controller_->Catalog()) {
        StartPageSite site{DecodeBytes(item.caption), StartPage::KindOf(item.name), std::nullopt};
        if (const auto count = counts.find(item.path); count != counts.end()) site.entries = count->second;
        content.sites.push_back(std::move(site));
    }
    startPage_->setContent(std::move(content));
}

void TMorvexMainForm::StartPageLinkClick(const QUrl& link) {
    RunHandler([this, &link] {
        if (const int site = StartPage::SiteOfLink(link); site >= 0) {
            // Chosen as the chooser would, then its top page, as a link leads to a page.
            controller_->ShowSite(std::size_t(site), [this] {
                const std::string& home = controller_->CurrentSite().HomeURL;
                if (!home.empty()) Navigate(home);
            });
            return;
        }
        if (refusedAddress(link)) return;
        WebBrowser->Navigate(link);
    });
}

}  // namespace morvex
