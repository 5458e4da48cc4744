// The keyword index: ranking, folding, the site filter, and what a hit needs
// to be shown and opened (node, category path, original bytes).
#include <gtest/gtest.h>

#include <QString>
#include <QStringEncoder>
#include <initializer_list>
#include <string>
#include <vector>

#include "KeywordIndex.h"
#include "SearchFolding.h"
#include "SearchQuery.h"
#include "SiteBuilder.h"
#include "SiteKeywords.h"

namespace morvex {
namespace {

// A u8 literal has its own character type in C++20, so its bytes are read as plain char. The
// length comes from the terminating zero, so a zero inside the text would cut the string short.
std::string Utf8(const char8_t* text) {
    return std::string(reinterpret_cast<const char*>(text));
}

// Gives the tests a name whose bytes are not UTF-8. The encoder returns a lazy result, and storing
// it in a QByteArray is what runs the conversion.
std::string ShiftJis(const QString& text) {
    QStringEncoder encoder("windows-31j");
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A site of one category holding the names in order.
std::shared_ptr<const SiteKeywords> FlatSite(std::initializer_list<std::string> names) {
    // Entries are numbered in the order they are added, which is why tests can ask for RawName(1)
    // and get the second name of their list. Only the outline goes to Build, without entry paths
    // or site facts.
    SiteBuilder builder;
    const NodeId top = builder.AddCategory(kNoNode, "top");
    for (const std::string& name : names) builder.AddEntry(top, name, name + ".html");
    Outline outline;
    EntryTable entries;
    builder.Finish(outline, entries);
    return SiteKeywords::Build(outline);
}

// A site's number is its place in the argument list, and hits and scopes refer to sites by that
// number.
KeywordIndex IndexOf(std::vector<std::shared_ptr<const SiteKeywords>> sites) {
    KeywordIndex index;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        index.sites.push_back(KeywordSite{"/sites/" + std::to_string(i) + ".lst",
                                          std::to_string(i) + ".lst", "site", sites[i]});
    }
    return index;
}

// Turns each hit back into the site's own spelling and keeps the hits' order, so comparing the
// result with a list checks the ranking too.
std::vector<std::string> Names(const KeywordIndex& index, const std::vector<KeywordHit>& hits) {
    std::vector<std::string> names;
    for (const KeywordHit& hit : hits) {
        names.push_back(index.sites[hit.site].keywords->RawName(hit.entry));
    }
    return names;
}

// The query is folded here because the index matches against folded names. Tests that call
// index.Find directly must pass text that is already folded, such as "title".
std::vector<std::string> Find(const KeywordIndex& index, const QString& query,
                              std::size_t limit = 100) {
    return Names(index, index.Find(FoldForSearch(query), {}, limit));
}

// The expected list is the complete answer, so an extra or a missing hit fails as well as a wrong
// order.
struct RankingCase {
    const char* query;
    std::vector<std::string> expected;
};

TEST(KeywordRanking, OrdersByRankThenLengthThenOutline) {
    // For "push", "Push" and "push" fold alike and stay in entry order. "QPushButton" has no
    // lower-to-upper step before its P, so it is a mere substring and follows "xpushx" by length.
    // "pus" is shorter than the query and never matches. For "pb" no name holds the letters side
    // by side, so whole lengths decide: 9, 10, 10, 11, 22.
    const KeywordIndex index = IndexOf({FlatSite({
        "QPushButton", "push_back", "p_u_s_h", "std::vector::push_back", "Push", "xpushx",
        "pushHeap", "isPushable", "pause hush", "push", "list/push-front", "PushButton",
        "unrelated", "pus",
    })});
    const RankingCase cases[] = {
        // exact (outline order between equals), prefix by length (a member's
        // last part that starts with the query counts as a prefix of that
        // part's length, the whole name's after), word starts (after "/",
        // lower-to-upper), substrings, then in order.
        {"push",
         {"Push", "push", "pushHeap", "push_back", "std::vector::push_back", "PushButton", "isPushable",
          "list/push-front", "xpushx", "QPushButton", "p_u_s_h", "pause hush"}},
        {"PUSH_B", {"push_back", "std::vector::push_back"}},
        {"pb", {"push_back", "isPushable", "PushButton", "QPushButton", "std::vector::push_back"}},
        {"front", {"list/push-front"}},
        {"heap", {"pushHeap"}},
        {"button", {"PushButton", "QPushButton"}},
        {"zzz", {}},
    };
    for (const RankingCase& c : cases) {
        EXPECT_EQ(Find(index, QString::fromUtf8(c.query)), c.expected) << "query " << c.query;
    }
}

TEST(KeywordRanking, LimitKeepsTheBest) {
    // The best name, "abc", stands third and the names are not in rank order, so keeping the first
    // ones met would give a wrong answer. With a limit of 5, "abcdef" still comes before the
    // shorter "xabc", because a prefix outranks a substring.
    const KeywordIndex index =
        IndexOf({FlatSite({"abcd", "xabc", "abc", "abcde", "a_b_c", "zzabc", "abcdef"})});
    EXPECT_EQ(Find(index, "abc", 3), (std::vector<std::string>{"abc", "abcd", "abcde"}));
    EXPECT_EQ(Find(index, "abc", 5),
              (std::vector<std::string>{"abc", "abcd", "abcde", "abcdef", "xabc"}));
}

TEST(KeywordRanking, CurrentSiteFirstWithinARank) {
    // Both sites hold an exact "title", which leaves only the current site to break the tie. The
    // last two hits are "titles" and "subtitle": rank still decides before the site does.
    const KeywordIndex index = IndexOf({FlatSite({"title", "titles"}), FlatSite({"title", "subtitle"})});
    KeywordScope scope;
    scope.currentSite = 1;
    const auto hits = index.Find("title", scope);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].site, 1u);  // exact, current site
    EXPECT_EQ(hits[1].site, 0u);  // exact, other site
    EXPECT_EQ(hits[2].rank, MatchRank::Prefix);
    EXPECT_EQ(hits[3].rank, MatchRank::Substring);

    // The flags go by site number. Site 1 is switched off here although it is still the current
    // site, and none of its names come back.
    scope.sites = {true, false};
    EXPECT_EQ(Names(index, index.Find("title", scope)), (std::vector<std::string>{"title", "titles"}));
}

TEST(KeywordFolding, FullWidthAndCaseAreOneWord) {
    // The half-width name writes its voiced mark as a separate character, five in all, yet it must
    // equal the four-character full-width query. "table" and its full-width form both count as
    // exact and keep entry order.
    const KeywordIndex index = IndexOf({FlatSite({
        "table", Utf8(u8"ＴＡＢＬＥ"), "TableRow", Utf8(u8"ﾃｰﾌﾞﾙ"), "chair",
    })});
    EXPECT_EQ(Find(index, QString::fromUtf8(u8"ｔａｂｌｅ")),
              (std::vector<std::string>{"table", Utf8(u8"ＴＡＢＬＥ"), "TableRow"}));
    EXPECT_EQ(Find(index, "TABLE"), Find(index, "table"));
    EXPECT_EQ(Find(index, QString::fromUtf8(u8"テーブル")), (std::vector<std::string>{Utf8(u8"ﾃｰﾌﾞﾙ")}));
}

TEST(KeywordFolding, NamesComeBackAsTheSiteHasThem) {
    const std::string sjis = ShiftJis(QString::fromUtf8(u8"見出し要素"));
    // UTF-8 and Shift JIS names share one site and Build is given no encoding, so each name has to
    // be decoded correctly on its own.
    const auto site = FlatSite({"MixedCase_Name", sjis, Utf8(u8"Ｆｕｌｌ"), "plain"});
    ASSERT_EQ(site->size(), 4u);
    EXPECT_EQ(site->RawName(0), "MixedCase_Name");
    EXPECT_EQ(site->RawName(1), sjis);
    EXPECT_EQ(site->RawName(2), Utf8(u8"Ｆｕｌｌ"));
    EXPECT_EQ(site->RawName(3), "plain");
    EXPECT_EQ(site->folded(1), Utf8(u8"見出し要素"));  // found by its text, not its bytes
    EXPECT_EQ(site->folded(2), "full");
}

TEST(KeywordFolding, MatchedRunsMarkWhatMatched) {
    using Runs = std::vector<std::pair<int, int>>;
    // Each run is a start and a length within the name as displayed: "std::" and "vector::" take
    // 13 characters, so "push" starts at 13.
    EXPECT_EQ(MatchedRuns("std::vector::push_back", "push"), (Runs{{13, 4}}));
    EXPECT_EQ(MatchedRuns("xpushx_push", "push"), (Runs{{7, 4}}));  // the word start wins
    EXPECT_EQ(MatchedRuns("p_u_s_h", "push"), (Runs{{0, 1}, {2, 1}, {4, 1}, {6, 1}}));
    // Positions count QString characters, not UTF-8 bytes, of which each of these letters has
    // three.
    EXPECT_EQ(MatchedRuns(QString::fromUtf8(u8"ＴＡＢＬＥ"), "tab"), (Runs{{0, 3}}));
    EXPECT_EQ(MatchedRuns("chair", "tab"), Runs{});
}

TEST(KeywordEntries, NodeAndCategoryPathOfEachEntry) {
    // Entries sit at different depths, and one has no category at all, so its path must be empty.
    // Paths run from the outermost category inwards.
    SiteBuilder builder;
    const NodeId html = builder.AddCategory(kNoNode, "HTML");
    const NodeId head = builder.AddCategory(html, "head");
    builder.AddEntry(head, "title", "head/title.html");
    builder.AddEntry(html, "body", "body.html");
    const NodeId css = builder.AddCategory(kNoNode, "CSS");
    const NodeId props = builder.AddCategory(css, "properties");
    builder.AddEntry(props, "color", "color.html");
    builder.AddEntry(css, "title", "css-title.html");
    builder.AddEntry(kNoNode, "index", "index.html");
    Outline outline;
    EntryTable entries;
    builder.Finish(outline, entries);
    const auto site = SiteKeywords::Build(outline);

    // The loop below compares entry by entry under the same number, which only means something if
    // both tables have the same size.
    ASSERT_EQ(site->size(), entries.size());
    using Path = std::vector<std::string_view>;
    const Path paths[] = {{"HTML", "head"}, {"HTML"}, {"CSS", "properties"}, {"CSS"}, {}};
    for (std::uint32_t i = 0; i < site->size(); ++i) {
        EXPECT_EQ(site->Node(i), entries.node(i)) << i;
        EXPECT_EQ(site->RawName(i), entries.name(i)) << i;
        EXPECT_EQ(site->CategoryPath(i), paths[i]) << i;
    }
    // The count includes the entry itself, so 1 means the name is unique in the site.
    EXPECT_EQ(site->SameNameCount(0), 2u);  // "title" twice: shown with its path
    EXPECT_EQ(site->SameNameCount(1), 1u);
}

TEST(KeywordEntries, BlockRoundTripsAndRefusesDamage) {
    const auto site = FlatSite({"alpha", "Beta", Utf8(u8"ガンマ")});
    // Copies the block so that the damaged versions below can be made without touching the site.
    const std::string bytes(site->Bytes());
    const auto back = SiteKeywords::FromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->RawName(1), "Beta");
    // The range is asked for with the folded "b", which has to find "Beta" in the restored block
    // just as in the one it came from.
    EXPECT_EQ(back->PrefixRange("b"), site->PrefixRange("b"));

    // One byte is changed at the start, near it, in the middle and at the very end. XOR with a
    // non-zero value always alters the byte, so every round really tests damage.
    for (std::size_t at : {std::size_t(0), std::size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        std::string damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x5A);
        EXPECT_FALSE(SiteKeywords::FromBytes(damaged)) << "byte " << at;
    }
    // A block cut short, one of nothing but zeros and an empty one must each give a null result.
    EXPECT_FALSE(SiteKeywords::FromBytes(bytes.substr(0, bytes.size() - 8)));
    EXPECT_FALSE(SiteKeywords::FromBytes(std::string(64, '\0')));
    EXPECT_FALSE(SiteKeywords::FromBytes({}));
}

class Sites : public SiteNames {
public:
    // The comparison is case-sensitive, and an empty prefix matches the first name.
    bool AnyStartsWith(std::string_view prefix) const override {
        for (const char* name : {"html.lst", "mdn-ja.lst", "cppreference.lst"}) {
            if (std::string_view(name).starts_with(prefix)) return true;
        }
        return false;
    }
};

TEST(SearchQueryParsing, SiteFilterForms) {
    struct Case {
        const char* typed;
        bool filtered;
        const char* prefix;
        const char* text;
    };
    // A bare word before a colon is a filter when a site name starts with it: "cpp" fits
    // "cppreference.lst", while nothing fits "foo", so "foo: bar" stays whole as text. The
    // explicit "site:" form filters even when no site matches. Prefixes come out in lower case and
    // the text is trimmed.
    const Case cases[] = {
        {"site:mdn title", true, "mdn", "title"},
        {"SITE:HTML  body ", true, "html", "body"},
        {"site:nosuch x", true, "nosuch", "x"},
        {"cpp:push_back", true, "cpp", "push_back"},
        {"html: meta", true, "html", "meta"},
        {"std::vector", false, "", "std::vector"},
        {"foo: bar", false, "", "foo: bar"},
        {"  push back ", false, "", "push back"},
        {"a b: c", false, "", "a b: c"},
    };
    for (const Case& c : cases) {
        const SearchQuery query = ParseSearchQuery(QString::fromUtf8(c.typed), Sites());
        EXPECT_EQ(query.filtered, c.filtered) << c.typed;
        EXPECT_EQ(query.sitePrefix, c.prefix) << c.typed;
        EXPECT_EQ(query.text.toStdString(), c.text) << c.typed;
    }
    // The typed "MDN" has to match the lower-case file name, and as a prefix: "mdn" is enough for
    // "mdn-ja.lst".
    const SearchQuery query = ParseSearchQuery("site:MDN x", Sites());
    EXPECT_TRUE(SearchesSite(query, "mdn-ja.lst"));
    EXPECT_FALSE(SearchesSite(query, "html.lst"));
}

}  // namespace
}  // namespace morvex
