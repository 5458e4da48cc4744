// The session file: what a shut-down writes comes back at the next start,
// names and addresses of any bytes included; a missing, odd or corrupt file
// gives nothing rather than half a session.

#include "SessionState.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "TestFiles.h"

namespace morvex {
namespace {

SessionState Sample() {
    SessionState state;
    state.site = "html.lst";
    state.page = "file:///opt/morvex%20viewer/html/title.html#top";
    state.zoomPercent = {{"html.lst", 125}, {"mdn-ja.lst", 25}, {"big.devhelp2", 500}};
    return state;
}

TEST(SessionState, RoundTripThroughTheFile) {
    test::TempFolder folder;
    const std::string path = folder / "state/morvexviewer/session.ini";
    ASSERT_TRUE(WriteSessionFile(path, Sample()));  // makes the missing folders
    EXPECT_EQ(ReadSessionFile(path), Sample());
    EXPECT_EQ(test::readBytes(path),
              "[Session]\nSite=html.lst\nPage=file:///opt/morvex%2520viewer/html/title.html%23top\n"
              "[Zoom]\nbig.devhelp2=500\nhtml.lst=125\nmdn-ja.lst=25\n");
}

TEST(SessionState, AnyBytesInNamesAndAddressesSurvive) {
    SessionState state;
    state.site = "a=b [c];#%\r\n\x01\x7f x\xe3\x81\x82\x93\x5c.lst";
    state.page = " javascript:a=1;b ";
    state.zoomPercent = {{state.site, 33}, {"=", 50}, {"[Zoom]", 67}};
    const auto parsed = ParseSession(FormatSession(state));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, state);
}

TEST(SessionState, PagesVisitedKeepTheirOrderAndAnyBytes) {
    SessionState state = Sample();
    state.visits = {{"file:///opt/a%20b/title.html#x", "<title> 要素 = 題名; [1]"},
                    {"qthelp://org.qt-project.qtcore/doc/qstring.html", ""},
                    {"https://example.org/", "Example"}};
    const std::string text = FormatSession(state);
    EXPECT_NE(text.find("[Visits]\nfile:///opt/a%2520b/title.html%23x=<title>%20要素%20%3D%20題名%3B%20%5B1%5D\n"),
              std::string::npos)
        << text;
    const auto parsed = ParseSession(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, state);
    // A visit without an address is no visit.
    EXPECT_FALSE(ParseSession("[Visits]\n=title\n"));
}

TEST(SessionState, UnknownPartsAreSkipped) {
    const auto parsed = ParseSession(
        "; written by a later version\r\n\r\n[Session]\r\nSite=a.lst\r\nWindow=3\r\n"
        "[Later]\r\nanything=at all\r\n[Zoom]\r\na.lst=200\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->site, "a.lst");
    EXPECT_EQ(parsed->page, "");
    EXPECT_EQ(parsed->zoomPercent, (std::map<std::string, int>{{"a.lst", 200}}));
}

TEST(SessionState, CorruptTextGivesNothing) {
    const char* const corrupt[] = {
        "Site=a.lst\n",                             // before any section
        "[Session]\nSite a.lst\n",                  // no '='
        "[Session\nSite=a.lst\n",                   // unclosed header
        "[Session]\nSite=a%2\n",                    // cut escape
        "[Session]\nSite=a%zz\n",                   // not hexadecimal
        "[Session]\nSite=a\tb\n",                   // raw control byte
        "[Zoom]\na.lst=24\n",                       // below 25%
        "[Zoom]\na.lst=501\n",                      // above 500%
        "[Zoom]\na.lst=1e2\n",                      // not an integer
        "[Zoom]\na.lst=\n",                         // nothing
        "[Zoom]\n=100\n",                           // no name
        "\x89PNG\r\n\x1a\n",                        // another file's bytes
    };
    for (const char* text : corrupt) EXPECT_FALSE(ParseSession(text)) << text;
    EXPECT_FALSE(ParseSession(std::string("[Session]\nSite=a\0b\n", 20)));
}

TEST(SessionState, TabsComeBackInOrderWithTheShownOne) {
    SessionState state = Sample();
    state.tabs = {{"file:///opt/html/a.html", 100, "html.lst"},
                  {"qthelp://org.qt-project.qtcore/doc/qstring.html#x", 150, "qtcore.qch"},
                  {"https://example.org/a b", 25, ""}};
    state.currentTab = 1;
    const std::string text = FormatSession(state);
    // The shown tab's site and page stay where a file without tabs has them.
    EXPECT_EQ(text.rfind("[Session]\nSite=html.lst\nPage=", 0), 0u) << text;
    EXPECT_NE(text.find("[Tabs]\nCurrent=2\n1.Page=file:///opt/html/a.html\n1.Zoom=100\n1.Site=html.lst\n"),
              std::string::npos)
        << text;
    const auto parsed = ParseSession(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, state);
}

TEST(SessionState, FilesWithoutTabsAndWithLaterTabKeysStillLoad) {
    // A file of the version before tabs: one tab, as it was.
    const auto old = ParseSession("[Session]\nSite=a.lst\nPage=file:///a.html\n[Zoom]\na.lst=200\n");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->tabs.empty());
    EXPECT_EQ(old->page, "file:///a.html");
    // Keys of a later version are skipped; a tab's bad value is not.
    const auto later = ParseSession("[Tabs]\nCurrent=1\n1.Page=x\n1.Pinned=yes\nGroups=2\n");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->tabs.size(), 1u);
    for (const char* corrupt : {"[Tabs]\nCurrent=0\n", "[Tabs]\nCurrent=x\n", "[Tabs]\n0.Page=a\n",
                                "[Tabs]\n1001.Page=a\n", "[Tabs]\n1.Zoom=9\n", "[Tabs]\n1.Page=%zz\n"})
        EXPECT_FALSE(ParseSession(corrupt)) << corrupt;
}

TEST(SessionState, MissingOddAndCorruptFilesGiveNothing) {
    test::TempFolder folder;
    EXPECT_FALSE(ReadSessionFile(folder / "missing.ini"));
    EXPECT_FALSE(ReadSessionFile(folder.makeFolder("folder.ini")));
    EXPECT_FALSE(ReadSessionFile(folder.makeFifo("fifo.ini")));  // and does not block
    EXPECT_FALSE(ReadSessionFile(folder.write("corrupt.ini", "[Zoom]\nx=9000\n")));
    std::string huge = "[Session]\n;" + std::string(kMaxSessionFileSize, 'x') + "\n";
    EXPECT_FALSE(ReadSessionFile(folder.write("huge.ini", huge)));
    // At the limit still read whole, a byte over it not.
    const std::string session = "[Session]\nSite=a.lst\n";
    std::string atLimit = session + ";" + std::string(kMaxSessionFileSize - session.size() - 2, 'x') + "\n";
    ASSERT_EQ(atLimit.size(), kMaxSessionFileSize);
    const std::optional<SessionState> read = ReadSessionFile(folder.write("limit.ini", atLimit));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->site, "a.lst");
    EXPECT_FALSE(ReadSessionFile(folder.write("over.ini", atLimit + "\n")));
    EXPECT_TRUE(ReadSessionFile(folder.write("empty.ini", "")));
}

TEST(SessionState, FailedSaveKeepsTheOldFile) {
    test::TempFolder folder;
    const std::string path = folder / "session.ini";
    ASSERT_TRUE(WriteSessionFile(path, Sample()));
    const std::string before = test::readBytes(path);
    // A path whose folder cannot be made: a file stands where it would go.
    folder.write("blocker", "x");
    EXPECT_FALSE(WriteSessionFile(folder / "blocker/session.ini", Sample()));
    EXPECT_EQ(test::readBytes(path), before);
}

TEST(SessionState, PathFollowsTheStateFolder) {
    test::TempFolder folder;
    ::setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(SessionPath(), folder / "morvexviewer/session.ini");
}

}  // namespace
}  // namespace morvex
