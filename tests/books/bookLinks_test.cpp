#include "BookPaths.h"

#include <gtest/gtest.h>

#include <QUrl>

#include "BookArchives.h"

namespace morvex {
namespace {

struct LinkCase {
    const char* link;
    const char* root;
    const char* expected;  // nullptr: refused
};

TEST(BookLinks, ResolvesInsideTheRootOnly) {
    const LinkCase cases[] = {
        {"en/cpp/container/vector.html", "/usr/share/doc/html/", "en/cpp/container/vector.html"},
        {"a/./b/../c.html#frag", "/r/", "a/c.html#frag"},
        {"a/b.html?x=../..#y", "/r/", "a/b.html?x=../..#y"},
        {"a\\b\\c.htm", "/r/", "a/b/c.htm"},
        {"./a\\b.htm?x=\\y#z\\", "/r/", "a/b.htm?x=\\y#z\\"},
        {"dir/", "/r/", "dir/"},
        {"../outside.html", "/r/", nullptr},
        {"a/../../outside.html", "/r/", nullptr},
        {"a/%2e%2e/%2E%2e/outside.html", "/r/", nullptr},
        {"a/%2e%2e/inside.html", "/r/", "inside.html"},
        {"..\\..\\etc\\passwd", "/r/", nullptr},
        {"/r/sub/page.html", "/r/", "sub/page.html"},
        {"/r/sub/../../etc/passwd", "/r/", nullptr},
        {"/etc/passwd", "/r/", nullptr},
        {"/rr/page.html", "/r/", nullptr},
        {"file:///r/page.html#x", "/r/", "page.html#x"},
        {"file:///etc/passwd", "/r/", nullptr},
        {"https://example.org/", "/r/", nullptr},
        {"javascript:alert(1)", "/r/", nullptr},
        {"mailto:someone@example.org", "/r/", nullptr},
        {"/inside/page.htm", "/", "inside/page.htm"},
        {"/../x.htm", "/", nullptr},
        {"tutorial/https://www.python.org/", "/r/", "tutorial/https:/www.python.org/"},
        {"#only-fragment", "/r/", "#only-fragment"},
        // A first step with a colon stays a file name, not a scheme.
        {"./javascript:alert(1)", "/r/", "javascript%3Aalert(1)"},
        {"/r/a:b:c.html#x:y", "/r/", "a%3Ab%3Ac.html#x:y"},
        {"x/a:b.html", "/r/", "x/a:b.html"},
        // A "%" that starts no escape is written as one; escapes are kept.
        {"100%.html", "/r/", "100%25.html"},
        {"a%20b/c%.html?q=5%#f%", "/r/", "a%20b/c%25.html?q=5%25#f%25"},
        {"a%2/%zz.html", "/r/", "a%252/%25zz.html"},
    };
    for (const LinkCase& c : cases) {
        const std::optional<std::string> resolved = ResolveBookLink(c.link, c.root);
        if (c.expected == nullptr) {
            EXPECT_FALSE(resolved) << c.link << " gave " << resolved.value_or("");
        } else {
            EXPECT_EQ(resolved.value_or("<refused>"), c.expected) << c.link;
            // What comes out is its own resolution.
            EXPECT_EQ(ResolveBookLink(c.expected, c.root).value_or("<refused>"), c.expected) << c.link;
        }
    }
}

TEST(BookLinks, AStrayPercentKeepsTheBaseAddressWhole) {
    // The window reads base and path as one address: with a bare "%" in the
    // path, QUrl would take the base's "%20" for the text "%20".
    const std::string base = FileFolderUrl("/books/My Book/");
    const QUrl address(QString::fromStdString(base + ResolveBookLink("100%.html", "/books/My Book/").value()),
                       QUrl::TolerantMode);
    EXPECT_EQ(address.toLocalFile().toStdString(), "/books/My Book/100%.html");
}

TEST(BookLinks, CountsWhatItRefuses) {
    BookLinkResolver resolve("/book/");
    EXPECT_TRUE(resolve("a.html"));
    EXPECT_FALSE(resolve("../a.html"));
    EXPECT_FALSE(resolve("http://x/"));
    EXPECT_EQ(resolve.outside(), 2u);
}

TEST(BookLinks, BaseAddressesAreFullAndEndInASlash) {
    EXPECT_EQ(FileFolderUrl("/usr/share/cppreference/doc/html"), "file:///usr/share/cppreference/doc/html/");
    EXPECT_EQ(FileFolderUrl("/tmp/a b/#c%/日本/"), "file:///tmp/a%20b/%23c%25/%E6%97%A5%E6%9C%AC/");
    EXPECT_EQ(NormalFolder("/a/./b/../c"), "/a/c/");
    EXPECT_EQ(FolderOf("/a/b/c.devhelp2"), "/a/b/");
}

TEST(BookArchives, KeysAreHostNamesAndTellPlacesApart) {
    const std::string a = BookArchives::FileHost("/home/u/Docs/My Help_File.CHM");
    const std::string b = BookArchives::FileHost("/home/u/Other/My Help_File.CHM");
    EXPECT_EQ(a.substr(0, 13), "my-help-file-");
    EXPECT_NE(a, b);
    for (const char c : a) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << a;

    BookArchives archives;
    archives.Add("qthelp", "org.qt-project.QtCore", "/q/qtcore.qch");
    EXPECT_EQ(archives.File("QtHelp", "org.qt-project.qtcore").value_or(""), "/q/qtcore.qch");
    EXPECT_FALSE(archives.File("qthelp", "org.other"));
    EXPECT_FALSE(archives.File("morvex-chm", "org.qt-project.qtcore"));
    EXPECT_FALSE(archives.File("morvex-chm", a));
}

}  // namespace
}  // namespace morvex
