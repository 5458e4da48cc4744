#pragma once

#include <string>
#include <vector>

#include "SiteProvider.h"

namespace morvex {

// The catalog of site list files (*.lst): every one in each of the folders,
// folder by folder, each folder's files sorted by name. The first folder is
// the program's own.
class SiteListProvider : public SiteProvider {
public:
    explicit SiteListProvider(std::vector<std::string> folders);

    CatalogScan Scan() const override;
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override;

    // Appends the site lists of one folder to `scan`.
    static void ScanFolder(const std::string& folder, CatalogScan& scan);
    // The catalog item for the site list `name` in `folder`: its caption is
    // the first line's bytes before its first "|", or empty without one.
    // Throws EInOutError when the first line cannot be read.
    static CatalogItem SiteListItem(const std::string& folder, const std::string& name);
    // ReadSiteList and LoadOutline into a new content.
    static std::unique_ptr<SiteContent> LoadSiteList(const std::string& path);

    const std::vector<std::string>& folders() const { return folders_; }

private:
    std::vector<std::string> folders_;
};

}  // namespace morvex
