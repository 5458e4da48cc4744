#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SiteProvider.h"

namespace morvex {

// The books and sites the user has hidden from the chooser and from search,
// kept in a file of their own, $XDG_CONFIG_HOME/morvexviewer/hidden-sites:
// one line per site, its path, a tab and the caption it had (to offer it
// back by name). Read at each scan, so that another window's change counts at
// the next refresh. A file that cannot be read hides nothing.
class HiddenSites {
public:
    struct Site {
        std::string path;
        std::string caption;
    };

    explicit HiddenSites(std::string file);
    // MorvexFolder(XdgConfigHome()) + "hidden-sites".
    static std::string DefaultFile();

    std::vector<Site> Read() const;
    // Both rewrite the file whole; they throw EFileWriteError when it cannot be.
    void Hide(const CatalogItem& item) const;
    void Show(const std::string& path) const;

    const std::string& file() const { return file_; }

private:
    void write(const std::vector<Site>& sites) const;
    std::string file_;
};

// A provider whose scan leaves out the hidden sites; everything else is the
// provider it wraps.
class HidingSiteProvider : public SiteProvider {
public:
    HidingSiteProvider(std::shared_ptr<const SiteProvider> inner, HiddenSites hidden);

    CatalogScan Scan() const override;
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override { return inner_->Load(item); }

    const HiddenSites& hidden() const { return hidden_; }
    const SiteProvider& inner() const { return *inner_; }

private:
    std::shared_ptr<const SiteProvider> inner_;
    HiddenSites hidden_;
};

}  // namespace morvex
