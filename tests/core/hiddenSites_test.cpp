// Books the user hides: gone from the scan (so from the chooser and from
// search), back when shown again, kept in a file of their own.
#include <gtest/gtest.h>

#include <fstream>

#include "HiddenSites.h"
#include "TestFiles.h"

namespace morvex {
namespace {

using test::TempFolder;

class ThreeSites : public SiteProvider {
public:
    CatalogScan Scan() const override {
        CatalogScan scan;
        for (const char* name : {"html.lst", "cppreference-doc-en-c.devhelp2", "python3.11.devhelp.gz"})
            scan.items.push_back(CatalogItem{name, std::string("/books/") + name, "/books/", name, {}});
        return scan;
    }
    std::unique_ptr<SiteContent> Load(const CatalogItem&) const override { return std::make_unique<SiteContent>(); }
};

std::vector<std::string> Names(const CatalogScan& scan) {
    std::vector<std::string> names;
    for (const CatalogItem& item : scan.items) names.push_back(item.name);
    return names;
}

TEST(HiddenSites, HiddenBooksLeaveTheScanAndComeBack) {
    TempFolder folder;
    const std::string file = folder / "config/morvexviewer/hidden-sites";
    HidingSiteProvider provider(std::make_shared<ThreeSites>(), HiddenSites(file));
    const CatalogScan all = provider.Scan();
    ASSERT_EQ(all.items.size(), 3u);

    provider.hidden().Hide(all.items[1]);
    provider.hidden().Hide(all.items[1]);  // once is enough
    EXPECT_EQ(Names(provider.Scan()), (std::vector<std::string>{"html.lst", "python3.11.devhelp.gz"}));
    ASSERT_EQ(provider.hidden().Read().size(), 1u);
    EXPECT_EQ(provider.hidden().Read()[0].caption, "cppreference-doc-en-c.devhelp2");

    // Another window, another provider over the same file: the same scan.
    HidingSiteProvider other(std::make_shared<ThreeSites>(), HiddenSites(file));
    EXPECT_EQ(other.Scan().items.size(), 2u);

    provider.hidden().Show(all.items[1].path);
    EXPECT_EQ(Names(provider.Scan()), Names(all));
}

TEST(HiddenSites, HidingEverySiteHidesNone) {
    TempFolder folder;
    HidingSiteProvider provider(std::make_shared<ThreeSites>(), HiddenSites(folder / "hidden-sites"));
    for (const CatalogItem& item : provider.Scan().items) provider.hidden().Hide(item);
    EXPECT_EQ(provider.Scan().items.size(), 3u);
}

TEST(HiddenSites, AFileOfItsOwnThatToleratesDamage) {
    TempFolder folder;
    EXPECT_TRUE(HiddenSites::DefaultFile().ends_with("/morvexviewer/hidden-sites"));
    const std::string file = folder / "hidden-sites";
    {
        std::ofstream out(file, std::ios::binary);
        out << "\r\n/books/html.lst\r\nno tab and no such site\n\n";
    }
    HidingSiteProvider provider(std::make_shared<ThreeSites>(), HiddenSites(file));
    EXPECT_EQ(Names(provider.Scan()),
              (std::vector<std::string>{"cppreference-doc-en-c.devhelp2", "python3.11.devhelp.gz"}));
    // A caption with a tab or a line break stays one line.
    CatalogItem odd{"odd.lst", "/books/odd.lst", "/books/", "two\tparts\nand lines", {}};
    provider.hidden().Hide(odd);
    const auto read = provider.hidden().Read();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read.back().path, "/books/odd.lst");
    EXPECT_EQ(read.back().caption, "two parts and lines");
}

}  // namespace
}  // namespace morvex
