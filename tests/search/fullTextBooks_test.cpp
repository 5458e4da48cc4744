// Search over books as the program reads them: every page of a book's folder
// is in the full text (nothing outside it), and what is cached of a book is
// keyed by the files it was read from, so that a docset whose index is
// rewritten inside an unchanged folder answers from the new index.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <QUrl>
#include <filesystem>
#include <map>

#include "BookPaths.h"
#include "BookProvider.h"
#include "FullTextIndex.h"
#include "FullTextIndexer.h"
#include "KeywordCache.h"
#include "KeywordIndexBuilder.h"
#include "SearchFolding.h"
#include "TestFiles.h"

namespace morvex {
namespace {

using test::TempFolder;

// Returns void because the ASSERT macros need it; a failed one leaves this helper, not the test
// that called it. The old file goes first, since CREATE TABLE would fail on a database that
// already has the table.
void MakeDatabase(const std::string& path, const std::vector<std::string>& statements) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const std::string& statement : statements)
        ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    sqlite3_close(db);
}

// Gives the modification time in nanoseconds since the epoch, or -1 if the path cannot be read.
std::int64_t MtimeNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void SetMtimeNs(const std::string& path, std::int64_t ns) {
    // UTIME_OMIT leaves the access time alone. The time is split into seconds and a remainder:
    // 5000000007 becomes 5 s and 7 ns. It must not be negative; the -1 of a failed MtimeNs gives a
    // remainder of -1, which utimensat refuses.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> Names(const KeywordIndex& index, const std::string& query) {
    std::vector<std::string> names;
    // The query is folded before the lookup. A hit holds two numbers, the site within the index
    // and the entry within that site's keywords, and both are needed to get the name back.
    for (const KeywordHit& hit : index.Find(FoldForSearch(QString::fromStdString(query)), {}))
        names.push_back(index.sites[hit.site].keywords->RawName(hit.entry));
    return names;
}

// Lays out a fresh folder for each test: books under user, a page under outside that no search may
// return, and a cache that successive builds in one test share.
class BookSearch : public ::testing::Test {
protected:
    void SetUp() override {
        user = folder.makeFolder("user") + "/";
        cache = folder.path() + "cache/";
        folder.makeFolder("outside");
        folder.write("outside/secret.html", "<title>Secret</title><p>zebrafish outside the book</p>");
    }

    std::shared_ptr<BookProvider> Provider() {
        // Each call makes a new provider, so nothing an earlier one kept in memory can answer for
        // it; what carries over between builds is what lies on disk.
        BookRoots roots;
        roots.userFolders = {user};
        return std::make_shared<BookProvider>(roots);
    }

    // Makes a small docset and returns its root with a trailing slash, which the callers rely on
    // when they append paths. The name goes into the XML and the entry into the SQL as they are,
    // so neither may hold markup or quotes.
    std::string MakeDocset(const std::string& name, const std::string& entry) {
        const std::string root = user + name + ".docset/";
        // Creates the parent folders too, and has to come before the index is written: SQLite
        // creates a file but not its folder.
        std::filesystem::create_directories(root + "Contents/Resources/Documents");
        test::writeBytes(root + "Contents/Info.plist",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                         "<key>CFBundleIdentifier</key><string>" + name + "</string>"
                         "<key>CFBundleName</key><string>" + name + "</string>"
                         "<key>isDashDocset</key><true/></dict></plist>");
        WriteIndex(root, entry);
        return root;
    }

    // Replaces the index with one that holds a single entry. The rest of the docset stays as it
    // was, though removing and creating the file changes the time of the Resources folder.
    void WriteIndex(const std::string& root, const std::string& entry) {
        MakeDatabase(root + "Contents/Resources/docSet.dsidx",
                     {"CREATE TABLE searchIndex(id INTEGER PRIMARY KEY, name TEXT, type TEXT, path TEXT)",
                      "INSERT INTO searchIndex(name, type, path) VALUES ('" + entry + "', 'Function', 'a.html')"});
    }

    std::shared_ptr<const KeywordIndex> BuildKeywords(const std::shared_ptr<BookProvider>& provider) {
        // The builder is new on each call but the cache folder is the same, so a second call meets
        // what the first one stored. That is what makes a stale answer possible, and visible.
        KeywordIndexBuilder builder{KeywordCache(cache + "keywords/")};
        builder.Start(provider, provider->Scan().items);
        EXPECT_TRUE(builder.WaitForDone(20000));
        return builder.Snapshot();
    }

    void IndexText(const std::shared_ptr<BookProvider>& provider) {
        FullTextIndexer indexer(cache + "fulltext.sqlite", {std::make_shared<LocalPageReader>()});
        indexer.Start(provider, provider->Scan().items);
        ASSERT_TRUE(indexer.WaitForDone(20000));
        // Finishing is not enough: a run can end with a failure recorded, so that is checked as
        // well.
        EXPECT_EQ(indexer.LastFailure(), "");
    }

    std::vector<std::string> PagesFound(const QString& query) {
        FullTextIndex reader(cache + "fulltext.sqlite");
        std::vector<std::string> files;
        // An index that cannot be opened looks like a search without hits. A test that expects
        // nothing should therefore also have a query that finds something.
        if (!reader.OpenForReading()) return files;
        for (const FullTextHit& hit : reader.Search(query, {}))
            files.push_back(QUrl(hit.url).fileName().toStdString());
        return files;
    }

    TempFolder folder;
    std::string user;
    std::string cache;
};

TEST_F(BookSearch, ADocsetIsKeyedByItsIndexNotItsFolder) {
    const std::string root = MakeDocset("Tool", "oldname");
    const auto provider = Provider();
    const auto item = provider->Scan().items.at(0);
    // The files behind the cache key are named exactly, in order: the index and the property list,
    // not the folder.
    EXPECT_EQ(provider->SourceFiles(item),
              (std::vector<std::string>{root + "Contents/Resources/docSet.dsidx", root + "Contents/Info.plist"}));
    EXPECT_EQ(Names(*BuildKeywords(provider), "oldname"), std::vector<std::string>{"oldname"});

    // The index rewritten in place, every folder's time put back: the
    // folder looks as it did.
    const std::string index = root + "Contents/Resources/docSet.dsidx";
    std::vector<std::pair<std::string, std::int64_t>> folders;
    // Taken before the rewrite, for the root and the two folders down to the index; writing the
    // index would otherwise leave a new time on its folder.
    for (const std::string& f : {root, root + "Contents/", root + "Contents/Resources/"})
        folders.emplace_back(f, MtimeNs(f));
    WriteIndex(root, "newname");
    for (const auto& [f, ns] : folders) SetMtimeNs(f, ns);

    // Finding the new name shows that the index was read again, and missing the old one that the
    // cached entry was replaced, not added to.
    const auto fresh = BuildKeywords(Provider());
    EXPECT_EQ(Names(*fresh, "newname"), std::vector<std::string>{"newname"});
    EXPECT_TRUE(Names(*fresh, "oldname").empty());

    // Replaced by another file of the same size and time: another identity.
    const std::string before = test::readBytes(index);
    const std::int64_t time = MtimeNs(index);
    WriteIndex(root, "newest1");
    // The three entry names have seven letters each, which helps to keep the file size equal. If
    // the sizes differed, the next check could pass on the size alone and prove nothing about
    // identity.
    ASSERT_EQ(test::readBytes(index).size(), before.size());
    SetMtimeNs(index, time);
    for (const auto& [f, ns] : folders) SetMtimeNs(f, ns);
    EXPECT_EQ(Names(*BuildKeywords(Provider()), "newest1"), std::vector<std::string>{"newest1"});
}

TEST_F(BookSearch, EveryPageOfABooksFolderIsFoundAndNothingOutsideIt) {
    // The index names only a.html; the other pages can come only from walking the folder.
    const std::string root = MakeDocset("Pages", "named");
    const std::string documents = root + "Contents/Resources/Documents/";
    test::writeBytes(documents + "a.html", "<title>Named</title><p>the page its index names</p>");
    std::filesystem::create_directories(documents + "deep/er");
    // Checks three things at once: a page two folders down, an extension in capitals and a blank
    // in the name, which appears as %20 in the address.
    test::writeBytes(documents + "deep/er/unnamed page.HTM",
                     "<title>Unnamed</title><p>exception safety is what this page is about</p>");
    test::writeBytes(documents + "deep/notes.txt", "exception safety in a file that is no page");
    // Links that lead out of the book: a file, a folder, and a loop.
    std::filesystem::create_symlink(folder.path() + "outside/secret.html", documents + "link.html");
    std::filesystem::create_symlink(folder.path() + "outside", documents + "outer");
    // Points back at a folder above itself, so a walk that followed it would go through
    // deep/er/loop/er/loop without end.
    std::filesystem::create_symlink(documents + "deep", documents + "deep/er/loop");
    // A link that stays inside is a page like the others.
    std::filesystem::create_symlink(documents + "a.html", documents + "alias.html");

    const std::vector<std::string> pages = BookFolderPages(documents);
    const std::string base = FileFolderUrl(documents);
    // The pages come sorted by address, and the link that stays inside keeps its own name,
    // alias.html, instead of that of its target.
    EXPECT_EQ(pages, (std::vector<std::string>{base + "a.html", base + "alias.html",
                                               base + "deep/er/unnamed%20page.HTM"}));

    IndexText(Provider());
    // The text file holds the same words, so a single hit also shows that it was left out.
    EXPECT_EQ(PagesFound("exception safety"), std::vector<std::string>{"unnamed page.HTM"});
    EXPECT_TRUE(PagesFound("zebrafish").empty());
}

TEST_F(BookSearch, BooksThatShareAFolderEachKeepTheirOwnPages) {
    // As Debian's C and C++ references: one root, each book naming pages of
    // its own subfolder, neither naming every page.
    const std::string root = folder.makeFolder("reference") + "/";
    for (const char* page : {"en/c/memcpy.html", "en/c/language/scope.html", "en/cpp/vector.html",
                             "en/cpp/language/exceptions.html", "en/index.html"}) {
        std::filesystem::create_directories(std::filesystem::path(root + page).parent_path());
        test::writeBytes(root + page, std::string("<title>") + page + "</title><p>shared guarantee</p>");
    }
    // Both books link to en/index.html, but their keywords name one page each, in en/c and en/cpp.
    // The scope and exceptions pages are named by neither book.
    for (const std::string book : {"c", "cpp"}) {
        test::writeBytes(user + "ref-" + book + ".devhelp2",
                         "<?xml version=\"1.0\"?><book xmlns=\"http://www.devhelp.net/book\" title=\"" + book +
                             "\" name=\"ref-" + book + "\" base=\"" + root + "\" link=\"en/index.html\" version=\"2\">"
                             "<chapters/><functions><keyword type=\"function\" name=\"k\" link=\"en/" + book +
                             "/" + (book == "c" ? "memcpy" : "vector") + ".html\"/></functions></book>");
    }
    const auto provider = Provider();
    IndexText(provider);
    FullTextIndex reader(cache + "fulltext.sqlite");
    ASSERT_TRUE(reader.OpenForReading());
    std::map<std::string, std::string> siteOf;
    // Maps each page, relative to the shared root, to the book file it was found under. A page
    // named by no book goes to the one whose subfolder holds it, and the shared start page goes to
    // ref-c.
    for (const FullTextHit& hit : reader.Search("guarantee", {}, 100))
        siteOf[QUrl(hit.url).path().toStdString().substr(root.size())] = hit.site.substr(user.size());
    EXPECT_EQ(siteOf, (std::map<std::string, std::string>{{"en/c/language/scope.html", "ref-c.devhelp2"},
                                                          {"en/c/memcpy.html", "ref-c.devhelp2"},
                                                          {"en/cpp/language/exceptions.html", "ref-cpp.devhelp2"},
                                                          {"en/cpp/vector.html", "ref-cpp.devhelp2"},
                                                          {"en/index.html", "ref-c.devhelp2"}}));
    // The next start lists them as they were, without reading the books.
    IndexText(provider);
    // The filter limits the search to one book: its two pages must still be there after the second
    // run, and the shared start page is not among them.
    std::size_t again = 0;
    for (const FullTextHit& hit : reader.Search("guarantee", {folder.path() + "user/ref-cpp.devhelp2"}, 100))
        again += hit.site.ends_with("ref-cpp.devhelp2");
    EXPECT_EQ(again, 2u);
}

}  // namespace
}  // namespace morvex
