// The keyword cache and the background builder: a site is read back from the
// cache while its file is unchanged, read again once it has been edited, and
// a damaged cache file costs a rebuild, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <filesystem>

#include "KeywordCache.h"
#include "KeywordIndexBuilder.h"
#include "SearchFolding.h"
#include "SiteListProvider.h"
#include "TestFiles.h"

namespace morvex {
namespace {

using test::TempFolder;

// Counts the sites it is asked to read.
class CountingProvider : public SiteProvider {
public:
    explicit CountingProvider(std::string folder) : real_({std::move(folder)}) {}
    CatalogScan Scan() const override { return real_.Scan(); }
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override {
        ++loads;
        return real_.Load(item);
    }
    mutable std::atomic<int> loads{0};

private:
    SiteListProvider real_;
};

// Moves the file's modification time, as an edit a second later would.
void Touch(const std::string& path, int secondsLater) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    utimbuf times{st.st_atime, st.st_mtime + secondsLater};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

class KeywordBuilding : public ::testing::Test {
protected:
    void SetUp() override {
        sites = folder.makeFolder("sites") + "/";
        cache = folder.makeFolder("cache") + "/keywords/";
        folder.write("sites/a.lst", "Site A|a/index.html|a/\nTop\n alpha=alpha.html\n beta=beta.html\n");
        folder.write("sites/b.lst", "Site B|b/index.html|b/\nTop\n alphabet=alphabet.html\n");
        provider = std::make_shared<CountingProvider>(sites);
    }

    // A builder as a new start of the program makes it, run to the end.
    std::shared_ptr<const KeywordIndex> Build() {
        KeywordIndexBuilder builder{KeywordCache(cache)};
        builder.Start(provider, provider->Scan().items);
        EXPECT_TRUE(builder.WaitForDone(10000));
        EXPECT_EQ(builder.Done(), 2);
        return builder.Snapshot();
    }

    static std::vector<std::string> Names(const KeywordIndex& index, const char* query) {
        std::vector<std::string> names;
        for (const KeywordHit& hit : index.Find(FoldForSearch(query), {})) {
            names.push_back(index.sites[hit.site].keywords->RawName(hit.entry));
        }
        return names;
    }

    TempFolder folder;
    std::string sites;
    std::string cache;
    std::shared_ptr<CountingProvider> provider;
};

TEST_F(KeywordBuilding, NextStartReadsTheCacheInsteadOfTheSites) {
    EXPECT_EQ(Names(*Build(), "alpha"), (std::vector<std::string>{"alpha", "alphabet"}));
    EXPECT_EQ(provider->loads, 2);

    EXPECT_EQ(Names(*Build(), "alpha"), (std::vector<std::string>{"alpha", "alphabet"}));
    EXPECT_EQ(provider->loads, 2);  // nothing read again
}

TEST_F(KeywordBuilding, EditedSiteIsIndexedAgain) {
    Build();
    folder.write("sites/a.lst", "Site A|a/index.html|a/\nTop\n alpha=alpha.html\n gamma=gamma.html\n");
    Touch(sites + "a.lst", 2);
    const auto index = Build();
    EXPECT_EQ(provider->loads, 3);  // a.lst only
    EXPECT_EQ(Names(*index, "gamma"), (std::vector<std::string>{"gamma"}));
    EXPECT_TRUE(Names(*index, "beta").empty());  // gone with the edit
}

TEST_F(KeywordBuilding, DamagedCacheFileIsRebuilt) {
    Build();
    const KeywordCache keywords(cache);
    const std::string file = keywords.FileFor(sites + "a.lst");
    std::string bytes = test::readBytes(file);
    ASSERT_GT(bytes.size(), 200u);
    bytes[bytes.size() - 40] ^= 0x11;
    test::writeBytes(file, bytes);
    test::writeBytes(keywords.FileFor(sites + "b.lst"), "not an index at all");

    EXPECT_EQ(Names(*Build(), "alpha"), (std::vector<std::string>{"alpha", "alphabet"}));
    EXPECT_EQ(provider->loads, 4);
    // Rewritten whole: the start after that reads them back.
    Build();
    EXPECT_EQ(provider->loads, 4);
}

TEST_F(KeywordBuilding, CacheOfAnotherVersionIsNotTaken) {
    const KeywordCache keywords(cache);
    const auto stamp = SiteStamp::Of(sites + "a.lst");
    ASSERT_TRUE(stamp);
    const auto index = Build();
    EXPECT_TRUE(keywords.Read(*stamp));
    SiteStamp older = *stamp;
    older.mtimeNs -= 1000000000;
    EXPECT_FALSE(keywords.Read(older));
    EXPECT_TRUE(keywords.Read(*stamp));  // still there: only not that version's
}

TEST_F(KeywordBuilding, SitesThatAreGoneLeaveTheCache) {
    const auto index = Build();
    const KeywordCache keywords(cache);
    ASSERT_TRUE(std::filesystem::exists(keywords.FileFor(sites + "b.lst")));
    folder.remove("sites/b.lst");
    keywords.Prune();
    EXPECT_FALSE(std::filesystem::exists(keywords.FileFor(sites + "b.lst")));
    EXPECT_TRUE(std::filesystem::exists(keywords.FileFor(sites + "a.lst")));

    // A site that is no file (the manual pages, "man:") stays while it is listed.
    const SiteStamp book{"man:", 1, 2, 3};
    ASSERT_TRUE(keywords.Write(book, *index->sites[0].keywords));
    keywords.Prune({"man:"});
    EXPECT_TRUE(keywords.Read(book));
    keywords.Prune();
    EXPECT_FALSE(keywords.Read(book));
}

TEST_F(KeywordBuilding, UnreadableSiteIsSkipped) {
    folder.write("sites/c.lst", "Site C|c/|c/\n");
    std::vector<CatalogItem> catalog = provider->Scan().items;
    catalog.push_back(CatalogItem{"gone.lst", sites + "gone.lst", sites, "Gone", ""});
    KeywordIndexBuilder builder{KeywordCache(cache)};
    builder.Start(provider, catalog);
    ASSERT_TRUE(builder.WaitForDone(10000));
    const auto index = builder.Snapshot();
    ASSERT_EQ(index->sites.size(), 4u);
    EXPECT_FALSE(index->sites[3].keywords);
    EXPECT_EQ(Names(*index, "alpha").size(), 2u);
}

}  // namespace
}  // namespace morvex
