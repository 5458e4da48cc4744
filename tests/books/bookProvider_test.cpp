#include "BookProvider.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "BookErrors.h"
#include "BookFixtures.h"

namespace morvex {
namespace {

using test::Strings;
using test::TempFolder;

std::string Devhelp(const std::string& title, const std::string& link = "index.html") {
    return "<?xml version=\"1.0\"?>\n<book xmlns=\"http://www.devhelp.net/book\" title=\"" + title +
           "\" name=\"x\" link=\"" + link +
           "\" version=\"2\"><chapters><sub name=\"Page\" link=\"page.html\"/></chapters>"
           "<functions><keyword type=\"function\" name=\"f\" link=\"page.html#f\"/></functions></book>\n";
}

// Every root of a catalog in one temporary folder.
struct Shelves {
    TempFolder dir;
    BookRoots roots;
    Shelves() {
        for (const char* folder : {"program", "user", "home-data/devhelp/books", "home-data/gtk-doc/html",
                                   "system/devhelp/books", "qt/a/b", "zeal"})
            std::filesystem::create_directories(dir.path() + folder);
        roots.siteListFolders = {dir / "program/"};
        roots.userFolders = {dir / "user/"};
        roots.shelves = {dir / "home-data/devhelp/books/", dir / "home-data/gtk-doc/html/",
                         dir / "system/devhelp/books/"};
        roots.qtHelpTrees = {dir / "qt/"};
        roots.docsetFolders = {dir / "zeal/"};
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
        return dir.write(name, bytes);
    }
    void docset(const std::string& folder, const std::string& name) const {
        const std::string root = dir / folder + name + ".docset/Contents/";
        std::filesystem::create_directories(root + "Resources/Documents");
        test::writeBytes(root + "Info.plist", "<plist><dict><key>CFBundleName</key><string>" + name +
                                                  " docs</string></dict></plist>");
        test::MakeDatabase(root + "Resources/docSet.dsidx",
                           {"CREATE TABLE searchIndex(id INTEGER PRIMARY KEY, name TEXT, type TEXT, path TEXT)",
                            "INSERT INTO searchIndex(name, type, path) VALUES ('a', 'Func', 'a.html')"});
    }
};

Strings Names(const CatalogScan& scan) {
    Strings names;
    for (const CatalogItem& item : scan.items) names.push_back(item.name + " | " + item.caption);
    return names;
}

TEST(BookProvider, CatalogOrderAndFirstFoundWins) {
    Shelves shelves;
    shelves.write("program/b.lst", "Bundled B|index.html|\nx=y\n");
    shelves.write("program/a.lst", "Bundled A|index.html|\nx=y\n");
    shelves.write("user/Mine.devhelp2", Devhelp("My own book"));
    shelves.write("user/notes.lst", "My notes|index.html|\n");
    shelves.write("user/readme.txt", "not a book");
    shelves.docset("user/", "Drop");
    shelves.write("home-data/devhelp/books/gamma/gamma.devhelp2", Devhelp("Gamma (home)"));
    shelves.write("home-data/gtk-doc/html/libx/libx.devhelp2", Devhelp("libx reference"));
    shelves.write("home-data/gtk-doc/html/nobook/index.html", "<html></html>");
    shelves.write("system/devhelp/books/gamma/gamma.devhelp2", Devhelp("Gamma (system)"));
    shelves.write("system/devhelp/books/alpha/alpha.devhelp.gz", "");
    test::WriteGzip(shelves.dir / "system/devhelp/books/alpha/alpha.devhelp.gz", Devhelp("Alpha"));
    shelves.write("system/devhelp/books/MINE/MINE.devhelp2", Devhelp("Mine again"));
    shelves.docset("zeal/", "Zed");
    shelves.docset("zeal/", "drop");
    if (!test::QhelpgeneratorPath().empty()) {
        TempFolder work;
        const std::string qch = test::MakeQtHelpBook(work, "tiny");
        std::filesystem::copy_file(qch, shelves.dir / "qt/a/b/tiny.qch");
    }

    const BookProvider provider(shelves.roots);
    const CatalogScan scan = provider.Scan();
    Strings expected = {
        "a.lst | Bundled A",           "b.lst | Bundled B",
        "Drop.docset | Drop docs",     "Mine.devhelp2 | My own book",
        "notes.lst | My notes",        "gamma.devhelp2 | Gamma (home)",
        "libx.devhelp2 | libx reference", "alpha.devhelp.gz | Alpha",
    };
    if (!test::QhelpgeneratorPath().empty()) expected.push_back("tiny.qch | org.example.tiny");
    expected.push_back("Zed.docset | Zed docs");
    EXPECT_EQ(Names(scan), expected);
    EXPECT_TRUE(scan.problems.empty());

    const CatalogItem& gamma = scan.items[5];
    EXPECT_EQ(gamma.stem, "gamma");
    EXPECT_EQ(gamma.path, shelves.dir / "home-data/devhelp/books/gamma/gamma.devhelp2");
    EXPECT_EQ(gamma.folder, shelves.dir / "home-data/devhelp/books/gamma/");
    EXPECT_TRUE(scan.items[0].stem.empty());

    // Each is read by its own reader; the site lists as always.
    for (const CatalogItem& item : scan.items) {
        const auto content = provider.Load(item);
        EXPECT_EQ(content->hasHeaderLine, item.stem.empty()) << item.name;
        if (!item.stem.empty()) {
            EXPECT_GT(content->entries.size(), 0u) << item.name;
        }
    }
}

TEST(BookProvider, RefreshFindsBooksAddedSinceTheStart) {
    Shelves shelves;
    const BookProvider provider(shelves.roots);
    EXPECT_TRUE(provider.Scan().items.empty());
    shelves.write("user/new.devhelp2", Devhelp("New"));
    EXPECT_EQ(Names(provider.Scan()), (Strings{"new.devhelp2 | New"}));
}

TEST(BookProvider, QtHelpAndChmPagesAreServedOnceListed) {
    Shelves shelves;
    if (!test::QhelpgeneratorPath().empty()) test::MakeQtHelpBook(shelves.dir, "tiny");
    if (!test::ChmcmdPath().empty()) test::MakeChmBook(shelves.dir, "tinychm");
    for (const char* name : {"tiny.qch", "tinychm.chm"}) {
        if (std::filesystem::exists(shelves.dir / name))
            std::filesystem::rename(shelves.dir / name, shelves.dir / (std::string("user/") + name));
    }
    const BookProvider provider(shelves.roots);
    const CatalogScan scan = provider.Scan();
    for (const CatalogItem& item : scan.items) {
        const auto content = provider.Load(item);
        const std::string base = content->baseUrl;
        if (item.name == "tiny.qch") {
            EXPECT_EQ(*provider.archives()->File("qthelp", "org.example.tiny"), item.path);
            EXPECT_EQ(base, "qthelp://org.example.tiny/doc/");
        } else {
            EXPECT_EQ(base.rfind("morvex-chm://tinychm-", 0), 0u) << base;
            EXPECT_EQ(*provider.archives()->File("morvex-chm", base.substr(13, base.size() - 14)), item.path);
        }
    }
}

TEST(BookProvider, ScansAndLoadsRunSideBySide) {
    Shelves shelves;
    shelves.write("user/a.devhelp2", Devhelp("A"));
    test::WriteGzip(shelves.dir / "user/b.devhelp2.gz", Devhelp("B"));
    shelves.docset("user/", "C");
    if (!test::QhelpgeneratorPath().empty()) test::MakeQtHelpBook(shelves.dir, "tiny");
    if (!test::ChmcmdPath().empty()) test::MakeChmBook(shelves.dir, "tinychm");
    for (const char* name : {"tiny.qch", "tinychm.chm"}) {
        if (std::filesystem::exists(shelves.dir / name))
            std::filesystem::rename(shelves.dir / name, shelves.dir / (std::string("user/") + name));
    }
    const BookProvider provider(shelves.roots);
    const CatalogScan first = provider.Scan();
    ASSERT_GE(first.items.size(), 3u);
    // As the window's pool does: several scans and loads at once, each of
    // which must come out as it does alone.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                if (Names(provider.Scan()) != Names(first)) ++failures;
                for (const CatalogItem& item : first.items) {
                    if (provider.Load(item)->entries.size() == 0) ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(BookProvider, StoppedItListsAndReadsNoMore) {
    Shelves shelves;
    shelves.write("user/a.devhelp2", Devhelp("A"));
    const std::string docset = shelves.dir / "user/Big.docset/Contents/";
    std::filesystem::create_directories(docset + "Resources/Documents");
    std::vector<std::string> rows = {"CREATE TABLE searchIndex(id INTEGER PRIMARY KEY, name TEXT, type TEXT, path TEXT)"};
    for (int i = 0; i < 5000; ++i)
        rows.push_back("INSERT INTO searchIndex(name, type, path) VALUES ('f" + std::to_string(i) + "', 'Func', 'a.html')");
    test::MakeDatabase(docset + "Resources/docSet.dsidx", rows);

    BookProvider provider(shelves.roots);
    const CatalogScan scan = provider.Scan();
    ASSERT_EQ(Names(scan), (Strings{"a.devhelp2 | A", "Big.docset | Big"}));
    EXPECT_EQ(provider.Load(scan.items[1])->entries.size(), 5000u);
    // As the program does at its end: whatever is still reading ends now.
    provider.Stop();
    EXPECT_TRUE(provider.Scan().items.empty());
    try {
        provider.Load(scan.items[1]);
        ADD_FAILURE() << "a stopped provider read the whole index";
    } catch (const EBookError& failure) {
        EXPECT_NE(failure.reason().find("中止"), std::string::npos) << failure.reason();
    }
}

// Sets environment variables for the life of the object, then puts back
// what was there.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first, it->second->c_str(), 1);
            else ::unsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(BookProvider, SystemFoldersComeFromXdgDataDirs) {
    TempFolder dir;
    for (const char* folder : {"program", "home", "data-home", "a/devhelp/books/x", "b/doc/pkg", "empty"})
        std::filesystem::create_directories(dir.path() + folder);
    dir.write("program/a.lst", "Bundled A|index.html|\nx=y\n");
    dir.write("a/devhelp/books/x/x.devhelp2", Devhelp("X book"));
    TempFolder work;
    std::filesystem::rename(test::MakeQtHelpFile(work, {{"index.html", test::Stored(5, test::Deflate("hello"))}}),
                            dir / "b/doc/pkg/foo.qch");
    ScopedEnvironment environment;
    environment.Set("HOME", dir / "home");
    environment.Set("XDG_DATA_HOME", dir / "data-home");
    environment.Set("XDG_DATA_DIRS", dir / "a" + ":" + dir / "b");
    // The man trees come from manpath, which takes $MANPATH: none here.
    environment.Set("MANPATH", dir / "empty");

    const BookRoots roots = BookRoots::ForProgram(dir / "program/");
    EXPECT_EQ(roots.qtHelpTrees, (Strings{dir / "a/qt6/doc/", dir / "a/qt5/doc/", dir / "a/doc/",
                                          dir / "a/cppreference/doc/qch/", dir / "b/qt6/doc/", dir / "b/qt5/doc/",
                                          dir / "b/doc/", dir / "b/cppreference/doc/qch/"}));
    EXPECT_EQ(Names(BookProvider(roots).Scan()),
              (Strings{"a.lst | Bundled A", "x.devhelp2 | X book", "foo.qch | org.example.hostile"}));

    // Nothing of the system's: the program's site lists alone.
    environment.Set("XDG_DATA_DIRS", dir / "empty");
    const BookRoots bare = BookRoots::ForProgram(dir / "program/");
    for (const auto* list : {&bare.shelves, &bare.qtHelpTrees, &bare.docsetFolders}) {
        for (const std::string& folder : *list) EXPECT_EQ(folder.rfind(dir.path(), 0), 0u) << folder;
    }
    EXPECT_EQ(Names(BookProvider(bare).Scan()), (Strings{"a.lst | Bundled A"}));
}

}  // namespace
}  // namespace morvex
