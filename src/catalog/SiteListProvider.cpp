#include "SiteListProvider.h"

#include <new>

#include "Errors.h"
#include "SiteList.h"
#include "stdFiles.h"

namespace morvex {

SiteListProvider::SiteListProvider(std::vector<std::string> folders) : folders_(std::move(folders)) {}

CatalogScan SiteListProvider::Scan() const {
    CatalogScan scan;
    for (const std::string& folder : folders_) ScanFolder(folder, scan);
    return scan;
}

void SiteListProvider::ScanFolder(const std::string& folder, CatalogScan& scan) {
    std::vector<std::string> names;
    FindFilesToList(folder + "*.lst", faAnyFile, names);
    for (const std::string& name : names) {
        try {
            scan.items.push_back(SiteListItem(folder, name));
        } catch (const EMorvexError& failure) {
            // One file that cannot be read costs only its own place.
            scan.problems.push_back({folder + name, failure.what()});
        }
    }
}

CatalogItem SiteListProvider::SiteListItem(const std::string& folder, const std::string& name) {
    // The caption is the bytes before the first "|"; the line is read only
    // that far. Without a "|" there is no field, so no caption. This is what
    // the program's field splitter makes of the line, done here without its
    // one shared cursor, which belongs to the window's thread.
    std::string line = ReadFirstLine(folder + name);
    std::string caption;
    if (!line.empty() && line.back() == '|') caption = line.substr(0, line.size() - 1);
    return CatalogItem{name, folder + name, folder, std::move(caption), {}};
}

std::unique_ptr<SiteContent> SiteListProvider::Load(const CatalogItem& item) const {
    return LoadSiteList(item.path);
}

std::unique_ptr<SiteContent> SiteListProvider::LoadSiteList(const std::string& path) {
    SiteListText site = ReadSiteList(path);
    std::unique_ptr<SiteContent> content;
    try {
        content = std::make_unique<SiteContent>();
        content->headerLine = std::string(site.header());
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    try {
        LoadOutline(std::move(site), content->outline, content->entries);
    } catch (const EMorvexError&) {
        content->entriesBuilt = false;
        content->outlineFailure = std::current_exception();
    }
    return content;
}

}  // namespace morvex
