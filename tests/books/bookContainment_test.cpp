// A book reaches only its own files. Links that hide a way out (encoded,
// doubled, mixed separators, NUL, overlong UTF-8) are refused by the one
// check every reader and the page reader share, and on disk a symbolic link
// inside the book that leads out counts as leading out: such pages are never
// listed, so neither the outline, argument 2, a search hit nor the full-text
// index (which all take their pages from what a book lists) reach them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>
#include <ctime>
#include <filesystem>

#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPage.h"
#include "BookPaths.h"
#include "BookProvider.h"
#include "DevhelpReader.h"
#include "DocsetReader.h"

namespace morvex {
namespace {

using test::Strings;
using test::TempFolder;

// Each of these was taken as a page inside the book before the containment
// check decoded links once.
const char* const kHostileLinks[] = {
    "..%2f..%2fsecret.html",
    "..%2F..%2Fsecret.html",
    "%2e%2e%2f%2e%2e%2fsecret.html",
    "a/..%2f..%2f..%2fsecret.html",
    "..%5c..%5csecret.html",
    "..%5C..%2f..\\secret.html",
    "%2e%2e%5c%2e%2e/secret.html",
    "..%252f..%252fsecret.html",
    "%252e%252e%252fsecret.html",
    "%25252e%25252e/secret.html",
    "page.html%00.png",
    "page.html%2500.png",
    "%c0%ae%c0%ae/%c0%ae%c0%ae/secret.html",
    "..%c0%afsecret.html",
    "\xc0\xae\xc0\xae/secret.html",
    "%e0%80%ae%e0%80%ae/secret.html",
    "%ed%a0%80.html",
    "/book/..%2f..%2fetc/passwd",
    "file:///book/..%2f..%2fsecret.html",
};

TEST(BookContainment, HostileLinksAreRefused) {
    for (const char* link : kHostileLinks) {
        EXPECT_FALSE(ResolveBookLink(link, "/book/")) << link;
        EXPECT_FALSE(ResolveBookLink(link, "/")) << link;
    }
}

TEST(BookContainment, LinksAreDecodedOnceAndStayInside) {
    struct Case {
        const char* link;
        const char* path;  // what follows the base address
        const char* file;  // the name under the root
    };
    const Case cases[] = {
        // Separators and dots that decode inside the book are steps like any.
        {"a%2fb.html", "a/b.html", "a/b.html"},
        {"a/b%2f..%2fc.html", "a/c.html", "a/c.html"},
        {"a%5cb.html", "a/b.html", "a/b.html"},
        {"%e6%97%a5%e6%9c%ac.html", "日本.html", "日本.html"},
        {"a%20b.html?x=%2e%2e%2f#y", "a%20b.html?x=%2e%2e%2f#y", "a b.html"},
        {"what%3F.html", "what%3F.html", "what?.html"},
        {"100%25.html", "100%25.html", "100%.html"},
        {"tab%09name.html", "tab%09name.html", "tab\tname.html"},
        {"/book/My%20Pages/x.html", "My%20Pages/x.html", "My Pages/x.html"},
    };
    for (const Case& c : cases) {
        const std::optional<BookLink> link = ResolveBookPath(c.link, "/book/");
        ASSERT_TRUE(link) << c.link;
        EXPECT_EQ(link->path, c.path) << c.link;
        EXPECT_EQ(link->file, c.file) << c.link;
        // What comes out is its own resolution: nothing is decoded twice.
        EXPECT_EQ(ResolveBookLink(link->path, "/book/").value_or("<refused>"), c.path) << c.link;
    }
}

TEST(BookContainment, PageAddressesOfArchivesAreCheckedTheSameWay) {
    for (const char* link : kHostileLinks) {
        const std::string address = std::string("morvex-chm://k/") + link;
        const std::optional<QString> inner = BookInnerPath(QUrl(QString::fromLatin1(address.c_str())));
        // Inside the archive whatever it names; nothing that climbs or hides.
        if (inner) {
            EXPECT_FALSE(inner->contains(QLatin1String("..")) || inner->contains(QChar(0))) << link;
        }
    }
    EXPECT_FALSE(BookInnerPath(QUrl("qthelp://ns/doc/..%2f..%2f..%2fx.html")));
    EXPECT_FALSE(BookInnerPath(QUrl("qthelp://ns/doc/%252e%252e/x.html")));
}

// root/ with pages, links that stay and links that lead to outside/.
struct Tree {
    TempFolder dir;
    std::string root = dir / "book/";
    std::string outside = dir / "outside/";
    Tree() {
        namespace fs = std::filesystem;
        fs::create_directories(root + "sub");
        fs::create_directories(outside + "deep");
        dir.write("book/page.html", "<title>page</title>");
        dir.write("book/sub/inner.html", "<title>inner</title>");
        dir.write("outside/secret.html", "<title>secret</title>");
        dir.write("outside/deep/secret.html", "<title>deep secret</title>");
        fs::create_symlink(outside + "secret.html", root + "linkfile.html");
        fs::create_symlink(outside, root + "linkdir");
        fs::create_symlink("../outside/deep", root + "sub/relative");
        fs::create_symlink("page.html", root + "samepage.html");
        fs::create_symlink("sub", root + "samesub");
        fs::create_symlink("/nonexistent-morvex/x", root + "dangling");
    }
};

TEST(BookContainment, LinksOnDiskMustLeadInside) {
    Tree tree;
    struct Case {
        const char* file;
        bool inside;
    };
    const Case cases[] = {
        {"page.html", true},        {"sub/inner.html", true},       {"samepage.html", true},
        {"samesub/inner.html", true}, {"missing/deeper/x.html", true}, {"", true},
        {"linkfile.html", false},   {"linkdir/secret.html", false}, {"linkdir/", false},
        {"linkdir/deep/secret.html", false}, {"sub/relative/secret.html", false},
        {"dangling", false},        {"dangling/x.html", false},
    };
    BookFolder folder(tree.root);
    for (const Case& c : cases) EXPECT_EQ(folder.Contains(c.file), c.inside) << c.file;
    // A root that is itself a link (Debian's Python book) is taken where it leads.
    std::filesystem::create_symlink(tree.root, tree.dir / "alias");
    BookFolder alias(tree.dir / "alias/");
    EXPECT_TRUE(alias.Contains("page.html"));
    EXPECT_FALSE(alias.Contains("linkdir/secret.html"));
}

TEST(BookContainment, AFolderSeenBeforeIsLookedAtAgainOnceItChanged) {
    Tree tree;
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const auto anHourAgo = [hourAgo](const std::string& path) {
        const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    anHourAgo(tree.root + "sub");
    // A minute from now: the folder's last change is old enough to be kept.
    BookFolderCache cache([] { return std::time(nullptr) + 60; });
    EXPECT_TRUE(BookFolder(tree.root, &cache).Contains("sub/inner.html"));
    EXPECT_TRUE(BookFolder(tree.root, &cache).Contains("sub/inner.html"));
    // The page becomes a link out of the book, and the folder's time is even
    // put back: its change time still tells.
    std::filesystem::remove(tree.root + "sub/inner.html");
    std::filesystem::create_symlink(tree.outside + "secret.html", tree.root + "sub/inner.html");
    anHourAgo(tree.root + "sub");
    EXPECT_FALSE(BookFolder(tree.root, &cache).Contains("sub/inner.html"));
}

// Every page a book lists, as the window opens it (base address + path),
// really lies in the book's folder.
void ExpectEveryPageInside(const SiteContent& content, const std::string& folder) {
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        const std::string address = content.baseUrl + std::string(content.entries.path(i));
        const QString file = QUrl(QString::fromStdString(address), QUrl::TolerantMode).toLocalFile();
        const std::string path = file.toStdString();
        if (std::filesystem::exists(path)) {
            EXPECT_TRUE(RealPathIsInside(path, folder)) << address;
        }
        EXPECT_EQ(path.find("secret"), std::string::npos) << address;
    }
}

TEST(BookContainment, DevhelpListsNoPageOutsideItsFolder) {
    Tree tree;
    std::string xml = "<book title='T' name='t' link='page.html'><chapters><sub name='ok' link='page.html'/>";
    for (const char* link : kHostileLinks) {
        std::string escaped;
        for (const char c : std::string(link)) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
        // (The raw overlong bytes are no XML; they have their own test above.)
        if (escaped.find('\xc0') != std::string::npos) continue;
        xml += "<sub name='x' link='" + escaped + "'/>";
    }
    xml += "<sub name='file link' link='linkfile.html'/><sub name='folder link' link='linkdir/secret.html'/>"
           "<sub name='relative link' link='sub/relative/secret.html'/></chapters></book>";
    const std::string path = tree.dir.write("book/t.devhelp2", xml);
    const auto content = DevhelpReader::Load(path);
    EXPECT_EQ(test::Walk(*content), (Strings{"ok=page.html"}));
    ExpectEveryPageInside(*content, tree.root);
    ASSERT_TRUE(content->outlineFailure);
    try {
        std::rethrow_exception(content->outlineFailure);
    } catch (const EBookLinksOutside& failure) {
        EXPECT_EQ(failure.count(), std::size(kHostileLinks) - 1 + 3);
    }
}

std::string MakeDocset(const TempFolder& dir, const std::vector<std::string>& paths) {
    const std::string root = dir / "Hostile.docset/";
    std::filesystem::create_directories(root + "Contents/Resources/Documents");
    std::vector<std::string> statements = {"CREATE TABLE searchIndex(id INTEGER PRIMARY KEY, name TEXT, type TEXT, path TEXT)",
                                           "INSERT INTO searchIndex(name, type, path) VALUES ('ok', 'Guide', 'page.html')"};
    for (const std::string& path : paths) {
        std::string quoted;
        for (const char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        statements.push_back("INSERT INTO searchIndex(name, type, path) VALUES ('x', 'Guide', '" + quoted + "')");
    }
    test::MakeDatabase(root + "Contents/Resources/docSet.dsidx", statements);
    test::writeBytes(root + "Contents/Resources/Documents/page.html", "<title>page</title>");
    return root;
}

TEST(BookContainment, DocsetListsNoPageOutsideItsDocuments) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "outside/deep");
    dir.write("outside/secret.html", "secret");
    dir.write("outside/deep/secret.html", "secret");
    std::vector<std::string> paths = {"linkfile.html", "linkdir/secret.html", "linkdir/deep/secret.html",
                                      "<dash_entry_name=x>..%2f..%2f..%2f..%2fsecret.html"};
    for (const char* link : kHostileLinks) {
        // (The raw overlong bytes come out of SQLite as text, replaced.)
        if (std::string_view(link).find('\xc0') == std::string_view::npos) paths.emplace_back(link);
    }
    const std::string docset = MakeDocset(dir, paths);
    const std::string documents = docset + "Contents/Resources/Documents/";
    std::filesystem::create_symlink(dir / "outside/secret.html", documents + "linkfile.html");
    std::filesystem::create_symlink(dir / "outside", documents + "linkdir");

    const auto content = DocsetReader::Load(docset);
    EXPECT_EQ(test::Walk(*content), (Strings{"Guide", " ok=page.html"}));
    ExpectEveryPageInside(*content, documents);
    ASSERT_TRUE(content->outlineFailure);

    // Through the provider, as the catalog, the keyword index and the
    // full-text index read it.
    BookRoots roots;
    roots.docsetFolders = {dir.path()};
    const BookProvider provider(roots);
    const CatalogScan scan = provider.Scan();
    ASSERT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(provider.Load(scan.items[0])->entries.size(), 1u);
}

TEST(BookContainment, DocsetWhoseDocumentsLeadOutsideIsNotListed) {
    TempFolder dir;
    std::filesystem::create_directories(dir / "outside");
    dir.write("outside/secret.html", "secret");
    const std::string docset = MakeDocset(dir, {});
    const std::string documents = docset + "Contents/Resources/Documents";
    std::filesystem::remove_all(documents);
    std::filesystem::create_symlink(dir / "outside", documents);
    try {
        DocsetReader::ReadHead(docset);
        ADD_FAILURE() << "a docset whose Documents lead outside was read";
    } catch (const EBookError& failure) {
        EXPECT_NE(failure.reason().find("本の外"), std::string::npos) << failure.reason();
    }
    BookRoots roots;
    roots.docsetFolders = {dir.path()};
    const CatalogScan scan = BookProvider(roots).Scan();
    EXPECT_TRUE(scan.items.empty());
    ASSERT_EQ(scan.problems.size(), 1u);
}

}  // namespace
}  // namespace morvex
