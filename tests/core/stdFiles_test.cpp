#include "stdFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace morvex {
namespace {

using Names = std::vector<std::string>;

TEST(FindFilesToList, ListsEveryEntryEndingInLstWhateverItsKind) {
    test::TempFolder folder;
    for (const char* name : {"a.lst", "B.LST", "c.Lst", ".lst", ".hidden.lst", "d.lst.bak",
                             "e.lstx", "flst", "g.txt", "lst"}) {
        folder.write(name, "caption|home|base\n");
    }
    folder.makeFolder("dir.lst");
    folder.makeFolder(".hiddendir.LST");
    folder.makeFolder("other");
    folder.write("other/inner.lst", "x\n");
    folder.makeFifo("pipe.lst");
    folder.makeSymlink("dangling.lst", folder / "gone");

    Names list;
    EXPECT_TRUE(FindFilesToList(folder / "*.lst", faAnyFile, list));
    EXPECT_EQ(list, (Names{".hidden.lst", ".hiddendir.LST", ".lst", "a.lst", "B.LST", "c.Lst",
                           "dangling.lst", "dir.lst", "pipe.lst"}));
}

TEST(FindFilesToList, OrderIsByteOrderOfUpperCasedNames) {
    test::TempFolder folder;
    // Raw byte order would put "Zeta" and "_x" before the lower-case names and
    // "a_" before "ab"; upper-casing first reverses both.
    for (const char* name : {"\xC3\xA9t\xC3\xA9.lst", "_x.lst", "ab.lst", "Zeta.lst", "a_.lst",
                             "alpha.lst", "a-b.lst", "a.lst"}) {
        folder.write(name, "");
    }
    Names list;
    ASSERT_TRUE(FindFilesToList(folder / "*.lst", faAnyFile, list));
    EXPECT_EQ(list, (Names{"a-b.lst", "a.lst", "ab.lst", "alpha.lst", "a_.lst", "Zeta.lst",
                           "_x.lst", "\xC3\xA9t\xC3\xA9.lst"}));
}

TEST(FindFilesToList, AppendsBehindWhatTheListHolds) {
    test::TempFolder folder;
    folder.write("b.lst", "");
    folder.write("a.lst", "");
    Names list{"zzz", "earlier.lst"};
    EXPECT_TRUE(FindFilesToList(folder / "*.lst", faAnyFile, list));
    EXPECT_EQ(list, (Names{"zzz", "earlier.lst", "a.lst", "b.lst"}));
}

struct NothingCase {
    const char* name;
    std::string (*pattern)(const test::TempFolder&);
    friend void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }
};

class FindFilesToListNothingTest : public ::testing::TestWithParam<NothingCase> {};

TEST_P(FindFilesToListNothingTest, AddsNothingAndReportsNoError) {
    test::TempFolder folder;
    folder.write("other.txt", "");
    Names list{"kept"};
    bool found = true;
    EXPECT_NO_THROW(found = FindFilesToList(GetParam().pattern(folder), faAnyFile, list));
    EXPECT_FALSE(found);
    EXPECT_EQ(list, Names{"kept"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFilesToListNothingTest,
    ::testing::Values(
        NothingCase{"NoMatchingName", [](const auto& f) { return f / "*.lst"; }},
        NothingCase{"MissingFolder", [](const auto& f) { return f / "missing/*.lst"; }},
        NothingCase{"FolderIsAFile", [](const auto& f) { return f.write("file", "") + "/*.lst"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindFilesToList, UnreadableFolderAddsNothing) {
    test::TempFolder folder;
    const std::string locked = folder.makeFolder("locked");
    folder.write("locked/a.lst", "");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    test::ObeyPermissionBits obey;
    if (!obey.active()) GTEST_SKIP() << "permission bits cannot be made to apply";
    Names list;
    EXPECT_FALSE(FindFilesToList(locked + "/*.lst", faAnyFile, list));
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace morvex
