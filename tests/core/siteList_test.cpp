#include "SiteList.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "Errors.h"
#include "EntryTable.h"
#include "Outline.h"
#include "TestFiles.h"

namespace morvex {
namespace {

using Lines = std::vector<std::string>;

// One node as the rest of the viewer sees it.
struct NodeView {
    std::size_t depth;
    std::string text;
    int imageIndex;

    bool operator==(const NodeView&) const = default;
    friend void PrintTo(const NodeView& n, std::ostream* os) {
        *os << "{depth " << n.depth << ", \"" << n.text << "\", image " << n.imageIndex << "}";
    }
};

// The outline as a tree walk over the children lists, checking on the way that
// parents, depths, selected indexes and the pre-order walk agree with it.
std::vector<NodeView> Describe(const Outline& outline) {
    std::vector<NodeView> nodes;
    std::vector<NodeId> order;
    std::function<void(NodeId, std::size_t)> visit = [&](NodeId parent, std::size_t depth) {
        for (std::size_t row = 0; row < outline.childCount(parent); ++row) {
            const NodeId node = outline.child(parent, row);
            EXPECT_EQ(outline.parent(node), parent);
            EXPECT_EQ(outline.depth(node), depth);
            EXPECT_EQ(outline.row(node), row);
            EXPECT_EQ(outline.selectedIndex(node), 0);
            nodes.push_back({depth, std::string(outline.text(node)), outline.imageIndex(node)});
            order.push_back(node);
            visit(node, depth + 1);
        }
    };
    visit(kNoNode, 0);

    std::vector<NodeId> walk;
    for (NodeId n = outline.first(); n != kNoNode; n = outline.next(n)) walk.push_back(n);
    EXPECT_EQ(walk, order) << "the pre-order walk differs from the tree";
    EXPECT_EQ(outline.size(), nodes.size());
    return nodes;
}

Lines Items(const EntryTable& entries) {
    Lines items;
    for (std::size_t i = 0; i < entries.size(); ++i) items.emplace_back(entries.item(i));
    return items;
}

Lines LinesOf(const SiteListText& site) {
    Lines lines;
    for (std::string_view line : site.Lines()) lines.emplace_back(line);
    return lines;
}

// A site list text whose every line ends in LF, so an empty last body line stays.
SiteListText SiteOf(const std::string& header, const Lines& body) {
    std::string bytes = header + "\n";
    for (const std::string& line : body) bytes += line + "\n";
    return SplitSiteList(bytes);
}

std::string ListIndexMessage(int index) {
    return "リストのインデックスが範囲を超えています (" + std::to_string(index) + ")";
}

std::string LevelMessage(int level, const std::string& text) {
    return "アイテム \"" + text + "\" の階層 (" + std::to_string(level) + ") が不正です";
}

// ---------------------------------------------------------------------------
// Splitting into lines

struct SplitCase {
    const char* name;
    std::string bytes;
    Lines lines;  // header first
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitSiteListTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSiteListTest, SplitsIntoLines) {
    EXPECT_EQ(LinesOf(SplitSiteList(GetParam().bytes)), GetParam().lines);
}

std::string B(const char* s, std::size_t n) {
    return std::string(s, n);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSiteListTest,
    ::testing::Values(SplitCase{"CrLf", "h\r\nA\r\nB\r\n", {"h", "A", "B"}},
                      SplitCase{"LoneCrAndLoneLfEndLinesToo", "h\rA\nB\r\nC", {"h", "A", "B", "C"}},
                      SplitCase{"LfCrIsTwoLineEnds", "h\nA\n\rB", {"h", "A", "", "B"}},
                      SplitCase{"CrCrIsTwoLineEnds", "h\r\rA", {"h", "", "A"}},
                      SplitCase{"LastLineWithoutLineEnd", "h\nA", {"h", "A"}},
                      SplitCase{"FinalLineEndStartsNoFurtherLine", "h\r\n", {"h"}},
                      SplitCase{"HeaderOnlyWithoutLineEnd", "h", {"h"}},
                      SplitCase{"OnlyCrLfGivesEmptyHeader", "\r\n", {""}},
                      SplitCase{"EmptyLastLineBeforeFinalLineEnd", "h\nA\n\n", {"h", "A", ""}},
                      SplitCase{"BlanksOnlyLineIsKept", "h\n \t\r\n", {"h", " \t"}},
                      SplitCase{"NulEndsTheBody", B("h\nA\0B\nC", 7), {"h", "A"}},
                      SplitCase{"NulEndsTheHeader", B("ca\0p|x|y\nA\n", 11), {"ca"}},
                      SplitCase{"CtrlZIsText",
                                "h\n\x1A"
                                "a\n\x1A",
                                {"h",
                                 "\x1A"
                                 "a",
                                 "\x1A"}},
                      SplitCase{"Utf8ByteOrderMarkStaysInTheHeader",
                                "\xEF\xBB\xBF"
                                "Cap|i|b\r\n",
                                {"\xEF\xBB\xBF"
                                 "Cap|i|b"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoLineCase {
    const char* name;
    std::string bytes;
    friend void PrintTo(const NoLineCase& c, std::ostream* os) { *os << c.name; }
};

class SplitSiteListNoLineTest : public ::testing::TestWithParam<NoLineCase> {};

TEST_P(SplitSiteListNoLineTest, FailsWithListIndexZero) {
    try {
        SplitSiteList(GetParam().bytes);
        FAIL() << "no failure";
    } catch (const EStringListError& e) {
        EXPECT_EQ(std::string(e.what()), ListIndexMessage(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitSiteListNoLineTest,
                         ::testing::Values(NoLineCase{"EmptyText", ""},
                                           NoLineCase{"FirstByteNul", B("\0h\nA", 4)}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// ReadSiteList on real files

TEST(ReadSiteList, ReadsTheFileWithoutConversion) {
    test::TempFolder folder;
    const char bytes[] = "\xEF\xBB\xBF\x83\x7C|h|b\r\n \x82\xA0=a.htm\rX\n\0tail";
    const std::string path = folder.write("s.lst", B(bytes, sizeof bytes - 1));
    const SiteListText site = ReadSiteList(path);
    EXPECT_EQ(LinesOf(site), (Lines{"\xEF\xBB\xBF\x83\x7C|h|b", " \x82\xA0=a.htm", "X"}));
}

TEST(ReadSiteList, FileWithoutLinesFailsWithListIndexZero) {
    test::TempFolder folder;
    for (const std::string& bytes : {std::string(), B("\0abc\n", 5)}) {
        const std::string path = folder.write("s.lst", bytes);
        try {
            ReadSiteList(path);
            ADD_FAILURE() << "no failure for " << bytes.size() << " bytes";
        } catch (const EStringListError& e) {
            EXPECT_EQ(std::string(e.what()), ListIndexMessage(0));
        }
    }
}

struct OpenFailureCase {
    const char* name;
    std::function<std::string(const test::TempFolder&)> make;  // returns the path to read
    bool needsPermissions;
    friend void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }
};

class ReadSiteListOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

// A FIFO must not block the reader; should it block, a writer is opened to
// release it so that the test fails instead of hanging.
TEST_P(ReadSiteListOpenFailureTest, FailsWithFileOpenErrorNamingThePath) {
    if (GetParam().needsPermissions && !test::ObeyPermissionBits().active()) {
        GTEST_SKIP() << "permission bits cannot be made to apply";
    }
    test::TempFolder folder;
    const std::string path = GetParam().make(folder);
    auto reading = std::async(std::launch::async, [&] {
        test::ObeyPermissionBits obey;
        return ReadSiteList(path);
    });
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "ReadSiteList blocked on " << path;
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    try {
        reading.get();
        FAIL() << "no failure";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "ファイル " + path + " は開けません");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSiteListOpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"Missing", [](const auto& f) { return f / "missing.lst"; }, false},
        OpenFailureCase{"Folder", [](const auto& f) { return f.makeFolder("x.lst"); }, false},
        OpenFailureCase{"Fifo", [](const auto& f) { return f.makeFifo("x.lst"); }, false},
        OpenFailureCase{"Socket", [](const auto& f) { return f.makeSocket("x.lst"); }, false},
        OpenFailureCase{"SymlinkToFolder",
                        [](const auto& f) {
                            f.makeFolder("real");
                            return f.makeSymlink("x.lst", f / "real");
                        },
                        false},
        OpenFailureCase{"NotReadable",
                        [](const auto& f) {
                            const std::string p = f.write("x.lst", "h\nA\n");
                            ::chmod(p.c_str(), 0);
                            return p;
                        },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// LoadOutline: levels, entry marking and the level-jump state

const Lines kPreviousBody = {"prev=prev.htm", "Old"};
const Lines kPreviousEntries = {"prev=prev.htm"};

struct LoadCase {
    const char* name;
    Lines body;
    std::vector<NodeView> nodes;  // after loading, or the partial outline after a failure
    Lines entries;                // kPreviousEntries when the load fails
    std::string failure;          // the level-jump message, empty when it loads
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class LoadOutlineTest : public ::testing::TestWithParam<LoadCase> {};

// Every case replaces a previously loaded site, so that what is left of it
// after a failure can be seen.
TEST_P(LoadOutlineTest, BuildsOutlineAndEntries) {
    const LoadCase& c = GetParam();
    Outline outline;
    EntryTable entries;
    LoadOutline(SiteOf("old", kPreviousBody), outline, entries);

    if (c.failure.empty()) {
        LoadOutline(SiteOf("new", c.body), outline, entries);
    } else {
        try {
            LoadOutline(SiteOf("new", c.body), outline, entries);
            ADD_FAILURE() << "no failure";
        } catch (const ETreeViewError& e) {
            EXPECT_EQ(std::string(e.what()), c.failure);
        }
    }
    EXPECT_EQ(Describe(outline), c.nodes);
    EXPECT_EQ(Items(entries), c.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LoadOutlineTest,
    ::testing::Values(
        LoadCase{"FirstLineIsTopLevelWhateverItsIndentation",
                 {"  a", " b"},
                 {{0, "a", 0}, {1, "b", 0}},
                 {},
                 ""},
        LoadCase{"LevelMeasuredAgainstTheDepthOfThePreviousNode",
                 {"  a", "  b", "c"},
                 {{0, "a", 0}},
                 kPreviousEntries,
                 LevelMessage(2, "b")},
        LoadCase{"TabsAndSpacesCountOneLevelEach",
                 {"a", "\tb", "\t c", " \td"},
                 {{0, "a", 0}, {1, "b", 0}, {2, "c", 0}, {2, "d", 0}},
                 {},
                 ""},
        LoadCase{"SiblingsChildrenAndAncestorsSiblings",
                 {"a", " b", " c", "  d", " e", "f"},
                 {{0, "a", 0}, {1, "b", 0}, {1, "c", 0}, {2, "d", 0}, {1, "e", 0}, {0, "f", 0}},
                 {},
                 ""},
        LoadCase{"GoingBackSeveralLevelsAtOnce",
                 {"a", " b", "  c", "   d", "e", " f"},
                 {{0, "a", 0}, {1, "b", 0}, {2, "c", 0}, {3, "d", 0}, {0, "e", 0}, {1, "f", 0}},
                 {},
                 ""},
        LoadCase{"GoingBackToAMiddleLevel",
                 {"a", " b", "  c", "   d", " e"},
                 {{0, "a", 0}, {1, "b", 0}, {2, "c", 0}, {3, "d", 0}, {1, "e", 0}},
                 {},
                 ""},
        LoadCase{"EmptyLineIsAnEmptyTopLevelCategory",
                 {"a", " b", "", "c"},
                 {{0, "a", 0}, {1, "b", 0}, {0, "", 0}, {0, "c", 0}},
                 {},
                 ""},
        LoadCase{"BlanksOnlyLineIsAnEmptyNodeAtItsLevel",
                 {"a", " b", " \t", "c"},
                 {{0, "a", 0}, {1, "b", 0}, {2, "", 0}, {0, "c", 0}},
                 {},
                 ""},
        LoadCase{"BlanksOnlyLineTooDeepShowsEmptyText",
                 {"a", "   "},
                 {{0, "a", 0}},
                 kPreviousEntries,
                 LevelMessage(3, "")},
        LoadCase{"LevelJumpKeepsEarlierLinesWithFullTextsUnmarked",
                 {"s", " x=x.htm", "   y=y.htm", "z=z.htm"},
                 {{0, "s", 0}, {1, "x=x.htm", 0}},
                 kPreviousEntries,
                 LevelMessage(3, "y=y.htm")},
        LoadCase{"IdeographicSpaceIsText",
                 {"a",
                  "\xE3\x80\x80"
                  "b",
                  "\x81\x40"
                  "c"},
                 {{0, "a", 0},
                  {0,
                   "\xE3\x80\x80"
                   "b",
                   0},
                  {0,
                   "\x81\x40"
                   "c",
                   0}},
                 {},
                 ""},
        LoadCase{"CtrlZAndTrailingBlanksAreText",
                 {"\x1A"
                  "a  "},
                 {{0,
                   "\x1A"
                   "a  ",
                   0}},
                 {},
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Entries, LoadOutlineTest,
    ::testing::Values(
        LoadCase{"EntryWithChildrenKeepsThem",
                 {"e=e.htm", " c", " d=d.htm"},
                 {{0, "e", 1}, {1, "c", 0}, {1, "d", 1}},
                 {"e=e.htm", "d=d.htm"},
                 ""},
        LoadCase{"OnlyTheFirstEqualsSeparates", {"a=b=c"}, {{0, "a", 1}}, {"a=b=c"}, ""},
        LoadCase{
            "BlanksAroundEqualsStay", {" Name = x.htm"}, {{0, "Name ", 1}}, {"Name = x.htm"}, ""},
        LoadCase{"EmptyNameAndEmptyPath",
                 {"=x.htm", "br="},
                 {{0, "", 1}, {0, "br", 1}},
                 {"=x.htm", "br="},
                 ""},
        LoadCase{"DuplicatesAreAllListedInOutlineOrder",
                 {"c", " b=1.htm", "B=2.htm", " b=3.htm"},
                 {{0, "c", 0}, {1, "b", 1}, {0, "B", 1}, {1, "b", 1}},
                 {"b=1.htm", "B=2.htm", "b=3.htm"},
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadOutline, HeaderOnlyFileGivesEmptyOutlineAndEntries) {
    for (const char* bytes : {"h|i|b", "h|i|b\r\n"}) {
        Outline outline;
        EntryTable entries;
        LoadOutline(SiteOf("old", kPreviousBody), outline, entries);
        const SiteListText site = SplitSiteList(bytes);
        EXPECT_EQ(site.Lines().size(), 1u);
        LoadOutline(site, outline, entries);
        EXPECT_TRUE(outline.empty());
        EXPECT_EQ(entries.size(), 0u);
        EXPECT_EQ(entries.EntryPath("prev"), "");
    }
}

// ---------------------------------------------------------------------------
// EntryPath

struct LookupCase {
    const char* name;
    std::string asked;
    std::string path;
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

const Lines kLookupBody = {
    "Cat",           "a=b=c",           " Name = x.htm", "=empty-name.htm", "br=",
    "Dup=first.htm", " dup=second.htm", "[x=square.htm", "{x=curly.htm",    "@=at.htm",
};

class EntryPathTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(EntryPathTest, AnswersThePathOfTheLastEntryOfThatName) {
    Outline outline;
    EntryTable entries;
    LoadOutline(SiteOf("h", kLookupBody), outline, entries);
    EXPECT_EQ(entries.EntryPath(GetParam().asked), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryPathTest,
    ::testing::Values(LookupCase{"PathMayHoldEquals", "a", "b=c"},
                      LookupCase{"TextUpToSecondEqualsIsNoName", "a=b", ""},
                      LookupCase{"NameEndingInBlank", "Name ", " x.htm"},
                      LookupCase{"NameWithoutItsBlankIsNoName", "Name", ""},
                      LookupCase{"EmptyName", "", "empty-name.htm"},
                      LookupCase{"EmptyPath", "br", ""},
                      LookupCase{"LaterDuplicateWinsAskedInOneCase", "Dup", "second.htm"},
                      LookupCase{"LaterDuplicateWinsAskedInAnotherCase", "DUP", "second.htm"},
                      LookupCase{"CategoryTextIsNoName", "Cat", ""},
                      LookupCase{"UnknownName", "nothing", ""},
                      LookupCase{"SquareBracketIsNotUpperCaseOfCurly", "[X", "square.htm"},
                      LookupCase{"CurlyBracketIsNotLowerCaseOfSquare", "{X", "curly.htm"},
                      LookupCase{"AtSignIsNotUpperCaseOfBacktick", "`", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryPath, IndexFollowsEveryReloadOfEntries) {
    Outline outline;
    EntryTable entries;
    LoadOutline(SiteOf("h", {"x=a.htm", "only-a=a.htm"}), outline, entries);
    ASSERT_EQ(entries.EntryPath("x"), "a.htm");
    LoadOutline(SiteOf("h", {"X=b.htm"}), outline, entries);
    EXPECT_EQ(entries.EntryPath("x"), "b.htm");
    EXPECT_EQ(entries.EntryPath("only-a"), "");
}

TEST(EntryPath, ManyEntriesWithCaseDuplicates) {
    Lines body;
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i)
        body.push_back("entry" + std::to_string(i) + "=p" + std::to_string(i));
    for (int i = 0; i < kCount; i += 3)
        body.push_back("ENTRY" + std::to_string(i) + "=q" + std::to_string(i));
    Outline outline;
    EntryTable entries;
    LoadOutline(SiteOf("h", body), outline, entries);
    ASSERT_EQ(entries.size(), body.size());
    for (int i = 0; i < kCount; ++i) {
        const std::string expected = std::string(i % 3 == 0 ? "q" : "p").append(std::to_string(i));
        ASSERT_EQ(entries.EntryPath("Entry" + std::to_string(i)), expected) << i;
    }
    EXPECT_EQ(entries.EntryPath("entry" + std::to_string(kCount)), "");
}

// ---------------------------------------------------------------------------
// The worked example, from the file to the answers of EntryPath

const char kExample[] =
    "HTML tags|index.htm|ref/\r\n"
    "Structure\r\n"
    " html=html.htm\r\n"
    " head=head.htm\r\n"
    "  title=title.htm\r\n"
    " Body=body.htm\r\n"
    "  Text\r\n"
    "   b=b.htm\r\n"
    "Inline\r\n"
    " B=bold2.htm\r\n"
    " br=\r\n"
    "Notes\r\n";

TEST(WorkedExample, ReadsLoadsAndLooksUp) {
    test::TempFolder folder;
    const SiteListText site = ReadSiteList(folder.write("html.lst", kExample));
    EXPECT_EQ(site.header(), "HTML tags|index.htm|ref/");
    const std::vector<std::string_view> lines = site.Lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "Structure");
    EXPECT_EQ(lines[11], "Notes");

    Outline outline;
    EntryTable entries;
    LoadOutline(site, outline, entries);
    EXPECT_EQ(Describe(outline), (std::vector<NodeView>{{0, "Structure", 0},
                                                        {1, "html", 1},
                                                        {1, "head", 1},
                                                        {2, "title", 1},
                                                        {1, "Body", 1},
                                                        {2, "Text", 0},
                                                        {3, "b", 1},
                                                        {0, "Inline", 0},
                                                        {1, "B", 1},
                                                        {1, "br", 1},
                                                        {0, "Notes", 0}}));
    EXPECT_EQ(Items(entries), (Lines{"html=html.htm", "head=head.htm", "title=title.htm",
                                     "Body=body.htm", "b=b.htm", "B=bold2.htm", "br="}));

    const std::pair<const char*, const char*> answers[] = {
        {"html", "html.htm"}, {"HTML", "html.htm"}, {"b", "bold2.htm"},
        {"B", "bold2.htm"},   {"br", ""},           {"Structure", ""},
    };
    for (const auto& [asked, path] : answers) {
        EXPECT_EQ(entries.EntryPath(asked), path) << "asked for " << asked;
    }
}

TEST(WorkedExample, DeeperSecondLineStopsWithOnlyTheFirstNode) {
    std::string bytes = kExample;
    bytes.replace(bytes.find(" html="), 1, "  ");
    Outline outline;
    EntryTable entries;
    LoadOutline(SiteOf("old", kPreviousBody), outline, entries);
    try {
        LoadOutline(SplitSiteList(bytes), outline, entries);
        FAIL() << "no failure";
    } catch (const ETreeViewError& e) {
        EXPECT_EQ(std::string(e.what()), "アイテム \"html=html.htm\" の階層 (2) が不正です");
    }
    EXPECT_EQ(Describe(outline), (std::vector<NodeView>{{0, "Structure", 0}}));
    EXPECT_EQ(Items(entries), kPreviousEntries);
    EXPECT_EQ(entries.EntryPath("prev"), "prev.htm");
}

}  // namespace
}  // namespace morvex
