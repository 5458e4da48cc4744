#include "CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace morvex {
namespace {

struct ArgumentsCase {
    const char* name;
    std::vector<const char*> argv;  // argv[0] is the program
    std::string site;
    std::string entry;
    friend void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }
};

class ParseArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ParseArgumentsTest, TakesTheFirstTwoNonEmptyArguments) {
    const ArgumentsCase& c = GetParam();
    std::vector<const char*> argv = c.argv;
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);  // as the system hands argv over
    const StartupArguments arguments = ParseArguments(argc, argv.data());
    EXPECT_EQ(arguments.site, c.site);
    EXPECT_EQ(arguments.entry, c.entry);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"NoArguments", {"prog"}, "", ""},
        ArgumentsCase{"SiteOnly", {"prog", "html"}, "html", ""},
        ArgumentsCase{"SiteAndEntry", {"prog", "html", "title"}, "html", "title"},
        ArgumentsCase{
            "FurtherArgumentsIgnored", {"prog", "html", "title", "extra"}, "html", "title"},
        ArgumentsCase{"EmptyQuotedPairIsNoArgument", {"prog", "", "Title"}, "Title", ""},
        ArgumentsCase{"EmptyArgumentsBetweenAreSkipped", {"prog", "a", "", "", "b"}, "a", "b"},
        ArgumentsCase{"OnlyEmptyArguments", {"prog", "", ""}, "", ""},
        ArgumentsCase{
            "BlanksInsideAnArgumentStay", {"prog", "my site", "Tag list"}, "my site", "Tag list"},
        ArgumentsCase{"BlankOnlyArgumentIsAnArgument", {"prog", " ", "x"}, " ", "x"},
        ArgumentsCase{"BackslashIsAnOrdinaryByte", {"prog", "a\\\"b"}, "a\\\"b", ""},
        ArgumentsCase{
            "BytesAreKept", {"prog", "\x83\x5C", "\xE3\x81\x82"}, "\x83\x5C", "\xE3\x81\x82"},
        ArgumentsCase{"DoubleDashEndsTheOptions", {"prog", "--", "--html", "x"}, "--html", "x"},
        ArgumentsCase{"DoubleDashBetween", {"prog", "html", "--", "title"}, "html", "title"},
        ArgumentsCase{"SecondDoubleDashIsAnArgument", {"prog", "--", "--"}, "--", ""},
        ArgumentsCase{"ToolkitOptionsAreTheToolkits",
                      {"prog", "-style", "fusion", "html", "-platform", "xcb", "title"}, "html", "title"},
        ArgumentsCase{"ToolkitOptionWithEquals", {"prog", "-style=fusion", "-reverse", "html"}, "html", ""},
        ArgumentsCase{"ToolkitOptionLastWithoutValue", {"prog", "html", "-platform"}, "html", ""},
        ArgumentsCase{"AfterDoubleDashAToolkitOptionIsAnArgument", {"prog", "--", "-style", "x"}, "-style",
                      "x"},
        ArgumentsCase{"OtherSingleDashWordsAreArguments", {"prog", "-html", "-stylish"}, "-html",
                      "-stylish"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"ascii", true},
        {"\xE8\xA6\x8B\xE5\x87\xBA\xE3\x81\x97", true},  // 見出し
        {"\xF0\x9F\x93\x96", true},                        // a four-byte character
        {"\x8C\xA9\x8F\x6F\x82\xB5", false},              // 見出し in Shift-JIS
        {"\xE8\xA6", false},                                 // cut short
        {"\xC0\xAF", false},                                 // overlong
        {"\xED\xA0\x80", false},                             // a surrogate
        {"\xF4\x90\x80\x80", false},                         // past U+10FFFF
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
}

TEST(NamesEntry, TheArgumentInShiftJisNamesOnlyNamesThatAreNotUtf8) {
    StartupArguments arguments;
    arguments.entry = "\xE8\xA6\x8B\xE5\x87\xBA\xE3\x81\x97";  // 見出し as typed
    arguments.entryShiftJis = "\x8C\xA9\x8F\x6F\x82\xB5";
    EXPECT_TRUE(NamesEntry("\xE8\xA6\x8B\xE5\x87\xBA\xE3\x81\x97", arguments));
    EXPECT_TRUE(NamesEntry("\x8C\xA9\x8F\x6F\x82\xB5", arguments));
    EXPECT_FALSE(NamesEntry("other", arguments));
    arguments.entry = "Title";
    arguments.entryShiftJis = "Title";
    EXPECT_TRUE(NamesEntry("TITLE", arguments));
}

TEST(NamesEntry, AnEntryWithItsDescriptionIsNamedByItsName) {
    StartupArguments arguments;
    arguments.entry = "printf(3)";
    EXPECT_TRUE(NamesEntry("printf(3) \xE2\x80\x94 formatted output conversion", arguments));
    EXPECT_FALSE(NamesEntry("printf(1) \xE2\x80\x94 format and print data", arguments));
    EXPECT_FALSE(NamesEntry("printf(3)x \xE2\x80\x94 other", arguments));
    arguments.entry = "printf(3) \xE2\x80\x94 formatted output conversion";
    EXPECT_TRUE(NamesEntry("printf(3) \xE2\x80\x94 formatted output conversion", arguments));
}

struct FileNameCase {
    const char* name;
    std::string argument;
    std::string fileName;
    friend void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }
};

class SiteFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(SiteFileNameTest, AddsLstOnlyWithoutExtension) {
    EXPECT_EQ(SiteFileName(GetParam().argument), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteFileNameTest,
    ::testing::Values(FileNameCase{"EmptyBecomesBareExtension", "", ".lst"},
                      FileNameCase{"NoExtension", "html", "html.lst"},
                      FileNameCase{"LstExtensionKept", "html.lst", "html.lst"},
                      FileNameCase{"UpperCaseExtensionKept", "HTML.LST", "HTML.LST"},
                      FileNameCase{"OtherExtensionKept", "html.txt", "html.txt"},
                      FileNameCase{"TrailingDotIsAnExtension", "html.", "html."},
                      FileNameCase{"DotOnlyInAFolderIsNoExtension", "docs.old/html",
                                   "docs.old/html.lst"},
                      FileNameCase{"ExtensionAfterTheLastSlash", "docs/html.lst", "docs/html.lst"},
                      FileNameCase{"TrailingSlash", "docs.old/", "docs.old/.lst"},
                      FileNameCase{"LeadingDotIsAnExtension", ".hidden", ".hidden"},
                      FileNameCase{"BackslashIsNoDelimiter", "docs.old\\html", "docs.old\\html"},
                      FileNameCase{"ColonIsNoDelimiter", "c.d:html", "c.d:html"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgramDirCase {
    const char* name;
    std::string executable;
    std::string folder;
    friend void PrintTo(const ProgramDirCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramDirOfTest : public ::testing::TestWithParam<ProgramDirCase> {};

TEST_P(ProgramDirOfTest, FolderWithExactlyOneTrailingSlash) {
    EXPECT_EQ(ProgramDirOf(GetParam().executable), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramDirOfTest,
    ::testing::Values(ProgramDirCase{"Nested", "/usr/lib/morvex/MorvexViewer", "/usr/lib/morvex/"},
                      ProgramDirCase{"RootFolder", "/MorvexViewer", "/"},
                      ProgramDirCase{"DotInFolderName", "/opt/v1.2/MorvexViewer", "/opt/v1.2/"},
                      ProgramDirCase{"DoubledSlashBeforeTheName", "/opt/morvex//MorvexViewer",
                                     "/opt/morvex/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurrentProgramDir, IsTheFolderOfTheRunningExecutable) {
    const std::string expected =
        std::filesystem::canonical(MORVEX_BINARY_DIR "/tests").string() + "/";
    EXPECT_EQ(CurrentProgramDir(), expected);
}

TEST(SameTextIgnoringCase, IgnoresAsciiLetterCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"html.lst", "HTML.LST", true},
        {"Title", "tITLE", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"a", "b", false},
        {"[", "{", false},
        {"@", "`", false},
        {"^", "~", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same) << c.a << " vs " << c.b;
    }
}

}  // namespace
}  // namespace morvex
