// The site lists shipped with the viewer load with the program's own reader
// and agree with each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "EntryTable.h"
#include "Outline.h"
#include "SiteList.h"

namespace {

const std::filesystem::path kSites = std::filesystem::path(MORVEX_SOURCE_DIR) / "sites";

struct LoadedSite {
    morvex::SiteListText text;
    morvex::Outline outline;
    morvex::EntryTable entries;
};

LoadedSite load(const std::string& name) {
    LoadedSite site{morvex::ReadSiteList((kSites / name).string()), {}, {}};
    morvex::LoadOutline(site.text, site.outline, site.entries);
    return site;
}

std::vector<std::string> entryNames(const morvex::Outline& outline) {
    std::vector<std::string> names;
    for (auto node = outline.first(); node != morvex::kNoNode; node = outline.next(node)) {
        if (outline.imageIndex(node) == 1) names.emplace_back(outline.text(node));
    }
    return names;
}

class BundledSite : public testing::TestWithParam<const char*> {};

TEST_P(BundledSite, LoadsWithEveryEntryOnce) {
    const LoadedSite site = load(GetParam());
    EXPECT_FALSE(site.text.header().empty());
    std::map<std::string, int> seen;
    for (const std::string& name : entryNames(site.outline)) ++seen[name];
    EXPECT_GT(seen.size(), 100u);
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, BundledSite, testing::Values("html.lst", "mdn-ja.lst"));

TEST(BundledSites, BothListsNameTheSameEntriesInTheSameOrder) {
    EXPECT_EQ(entryNames(load("html.lst").outline), entryNames(load("mdn-ja.lst").outline));
}

TEST(BundledSites, EveryOfflineEntryLeadsToAnExistingPage) {
    const LoadedSite site = load("html.lst");
    // The header's base address is relative to the program's folder, where the
    // build puts the contents of sites/.
    std::string header(site.text.header());
    const std::string base = header.substr(header.rfind('|') + 1);
    for (const std::string& name : entryNames(site.outline)) {
        std::string path = site.entries.EntryPath(name);
        path = path.substr(0, path.find('#'));
        EXPECT_TRUE(std::filesystem::is_regular_file(kSites / (base + path))) << name << " -> " << path;
    }
}

}  // namespace
