#include "HiddenSites.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <unordered_set>

#include "FileReplacement.h"
#include "SettingsPlace.h"
#include "XdgDirs.h"

namespace morvex {

HiddenSites::HiddenSites(std::string file) : file_(std::move(file)) {}

std::string HiddenSites::DefaultFile() {
    return MorvexFolder(XdgConfigHome()) + "hidden-sites";
}

std::vector<HiddenSites::Site> HiddenSites::Read() const {
    std::vector<Site> sites;
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        sites.push_back(Site{line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1)});
    }
    return sites;
}

void HiddenSites::write(const std::vector<Site>& sites) const {
    std::string text;
    for (const Site& site : sites) {
        // A tab or line break inside a caption would split the line.
        std::string caption = site.caption;
        std::replace_if(caption.begin(), caption.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
        text += site.path + '\t' + caption + '\n';
    }
    MakeSettingsFolder(file_);
    ReplaceFile(file_, text, [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); });
}

void HiddenSites::Hide(const CatalogItem& item) const {
    std::vector<Site> sites = Read();
    for (const Site& site : sites) {
        if (site.path == item.path) return;
    }
    sites.push_back(Site{item.path, item.caption});
    write(sites);
}

void HiddenSites::Show(const std::string& path) const {
    std::vector<Site> sites = Read();
    const auto gone = std::remove_if(sites.begin(), sites.end(), [&](const Site& s) { return s.path == path; });
    if (gone == sites.end()) return;
    sites.erase(gone, sites.end());
    write(sites);
}

HidingSiteProvider::HidingSiteProvider(std::shared_ptr<const SiteProvider> inner, HiddenSites hidden)
    : inner_(std::move(inner)), hidden_(std::move(hidden)) {}

CatalogScan HidingSiteProvider::Scan() const {
    CatalogScan scan = inner_->Scan();
    std::unordered_set<std::string> hidden;
    for (const HiddenSites::Site& site : hidden_.Read()) hidden.insert(site.path);
    if (hidden.empty()) return scan;
    std::vector<CatalogItem> shown;
    for (CatalogItem& item : scan.items) {
        if (!hidden.count(item.path)) shown.push_back(std::move(item));
    }
    // Hiding every site would leave the window nothing to show: then none
    // is hidden.
    if (!shown.empty()) scan.items = std::move(shown);
    return scan;
}

}  // namespace morvex
