// Book databases are untrusted: a .qch or a docset index whose tables are
// views (an unbounded WITH RECURSIVE in place of the namespace table, the
// contents, the index or the docset's searchIndex), carry triggers, or
// compute huge values is refused with a clear error naming the book, quickly,
// and every other book stays listed. Every query is bounded in time and rows
// and ends at once when the reading is stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "BookDatabase.h"
#include "BookErrors.h"
#include "BookFixtures.h"
#include "BookPageReader.h"
#include "BookProvider.h"
#include "QtHelpReader.h"

namespace morvex {
namespace {

using test::TempFolder;

// Never gives a row: it counts without end, looking for what never comes.
const std::string kEndless =
    "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS Id, 'x' AS Name, "
    "x AS NamespaceId, x AS FolderId, x AS FileId, '' AS Title, x'00' AS Data, '' AS Anchor, "
    "'x' AS type, 'x' AS path FROM r WHERE x = 0";

// A Qt help file whose table `replaced` is made by `how` instead.
std::string MakeQtHelp(const TempFolder& dir, const std::string& name, const std::string& replaced,
                       const std::string& how) {
    const std::string path = dir / (name + ".qch");
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"NamespaceTable", "CREATE TABLE NamespaceTable (Id INTEGER PRIMARY KEY, Name TEXT)"},
        {"FolderTable", "CREATE TABLE FolderTable (Id INTEGER PRIMARY KEY, Name TEXT, NamespaceId INTEGER)"},
        {"FileNameTable", "CREATE TABLE FileNameTable (FolderId INTEGER, Name TEXT, FileId INTEGER, Title TEXT)"},
        {"FileDataTable", "CREATE TABLE FileDataTable (Id INTEGER PRIMARY KEY, Data BLOB)"},
        {"IndexTable", "CREATE TABLE IndexTable (Id INTEGER PRIMARY KEY, Name TEXT, Identifier TEXT, "
                       "NamespaceId INTEGER, FileId INTEGER, Anchor TEXT)"},
        {"ContentsTable", "CREATE TABLE ContentsTable (Id INTEGER PRIMARY KEY, NamespaceId INTEGER, Data BLOB)"},
    };
    std::vector<std::string> statements;
    for (const auto& [table, create] : tables) {
        if (table == replaced && how == "view") statements.push_back("CREATE VIEW " + table + " AS " + kEndless);
        else if (table == replaced && how != "trigger") statements.push_back(how);
        else statements.push_back(create);
    }
    if (replaced != "NamespaceTable") statements.push_back("INSERT INTO NamespaceTable VALUES (1, 'org.example." + name + "')");
    if (replaced != "FolderTable") statements.push_back("INSERT INTO FolderTable VALUES (1, 'doc', 1)");
    if (replaced != "FileNameTable") statements.push_back("INSERT INTO FileNameTable VALUES (1, 'index.html', 1, 'Index')");
    if (replaced != "FileDataTable") {
        const std::string page = "<html><title>Index</title></html>";
        statements.push_back("INSERT INTO FileDataTable VALUES (1, X'" +
                             test::Hex(test::Stored(quint32(page.size()), test::Deflate(page))) + "')");
    }
    if (replaced != "IndexTable") statements.push_back("INSERT INTO IndexTable VALUES (1, 'index', 'index', 1, 1, '')");
    if (how == "trigger")
        statements.push_back("CREATE TRIGGER t AFTER INSERT ON " + replaced + " BEGIN SELECT 1; END");
    test::MakeDatabase(path, statements);
    return path;
}

std::string MakeDocset(const TempFolder& dir, const std::string& name, const std::vector<std::string>& statements) {
    const std::string root = dir / (name + ".docset/");
    std::filesystem::create_directories(root + "Contents/Resources/Documents");
    test::MakeDatabase(root + "Contents/Resources/docSet.dsidx", statements);
    return root;
}

// Runs `work` but gives up on it after a while: a hang fails the test instead
// of stopping the run (the thread is left behind; the test ends the process).
template <typename F>
auto WithinSeconds(int seconds, F work) {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "still reading after " << seconds << " s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return result.get();
}

TEST(BookDatabases, HostileTablesAreRefusedAndTheOtherBooksStay) {
    enum class Fails { AtDiscovery, WhenChosen, Never };
    struct Case {
        const char* name;
        const char* table;
        std::string how;  // "view", "trigger", or a CREATE statement
        Fails fails;
        const char* reason;
    };
    const Case cases[] = {
        {"ns-view", "NamespaceTable", "view", Fails::AtDiscovery, "NamespaceTable が通常の表ではありません (view)"},
        {"ns-trigger", "NamespaceTable", "trigger", Fails::AtDiscovery, "(trigger)"},
        {"ns-huge", "NamespaceTable",
         "CREATE TABLE NamespaceTable (Id INTEGER PRIMARY KEY, Name TEXT AS (printf('%.*c', 2000000000, 'x')))",
         Fails::AtDiscovery, "Qt ヘルプファイル (.qch) ではありません"},
        {"contents-view", "ContentsTable", "view", Fails::WhenChosen, "ContentsTable が通常の表ではありません (view)"},
        {"index-view", "IndexTable", "view", Fails::WhenChosen, "IndexTable が通常の表ではありません (view)"},
        {"folder-view", "FolderTable", "view", Fails::WhenChosen, "FolderTable が通常の表ではありません (view)"},
        {"plain", "", "", Fails::Never, ""},
    };
    TempFolder dir;
    const std::string user = dir.makeFolder("user") + "/";
    TempFolder work;
    for (const Case& c : cases) {
        const std::string made = MakeQtHelp(work, c.name, c.table, c.how);
        std::filesystem::rename(made, user + c.name + ".qch");
    }
    test::writeBytes(user + "good.devhelp2", "<book title='Good' link='a.html'><chapters><sub name='a' link='a.html'/></chapters></book>");
    MakeDocset(dir, "user/endless", {"CREATE VIEW searchIndex AS " + kEndless});
    // Zeal's own view over the Core Data tables: the tables are read instead.
    MakeDocset(dir, "user/zeal",
               {"CREATE TABLE ZTOKEN (Z_PK INTEGER PRIMARY KEY, ZTOKENNAME VARCHAR, ZTOKENTYPE INTEGER, ZMETAINFORMATION INTEGER)",
                "CREATE TABLE ZTOKENTYPE (Z_PK INTEGER PRIMARY KEY, ZTYPENAME VARCHAR)",
                "CREATE TABLE ZTOKENMETAINFORMATION (Z_PK INTEGER PRIMARY KEY, ZFILE INTEGER, ZANCHOR VARCHAR)",
                "CREATE TABLE ZFILEPATH (Z_PK INTEGER PRIMARY KEY, ZPATH VARCHAR)",
                "INSERT INTO ZTOKENTYPE VALUES (1, 'func')", "INSERT INTO ZFILEPATH VALUES (1, 'a.html')",
                "INSERT INTO ZTOKENMETAINFORMATION VALUES (1, 1, NULL)", "INSERT INTO ZTOKEN VALUES (1, 'f', 1, 1)",
                "CREATE VIEW searchIndex AS SELECT ztokenname AS name, ztypename AS type, zpath AS path FROM ztoken "
                "JOIN ztokenmetainformation ON ztoken.zmetainformation = ztokenmetainformation.z_pk "
                "JOIN zfilepath ON ztokenmetainformation.zfile = zfilepath.z_pk "
                "JOIN ztokentype ON ztoken.ztokentype = ztokentype.z_pk"});

    BookRoots roots;
    roots.userFolders = {user};
    const BookProvider provider(roots);
    const CatalogScan scan = WithinSeconds(30, [&] { return provider.Scan(); });

    const auto itemOf = [&](const std::string& name) -> const CatalogItem* {
        for (const CatalogItem& item : scan.items) {
            if (item.name == name) return &item;
        }
        return nullptr;
    };
    const auto problemOf = [&](const std::string& path) -> const CatalogProblem* {
        for (const CatalogProblem& problem : scan.problems) {
            if (problem.path == path) return &problem;
        }
        return nullptr;
    };
    for (const std::string name : {"good.devhelp2", "zeal.docset", "plain.qch"}) {
        const CatalogItem* item = itemOf(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_GT(WithinSeconds(30, [&] { return provider.Load(*item); })->entries.size(), 0u) << name;
    }
    for (const Case& c : cases) {
        if (c.fails == Fails::Never) continue;
        const std::string path = user + c.name + ".qch";
        if (c.fails == Fails::AtDiscovery) {
            const CatalogProblem* problem = problemOf(path);
            ASSERT_NE(problem, nullptr) << c.name;
            EXPECT_NE(problem->reason.find(c.reason), std::string::npos) << c.name << ": " << problem->reason;
            continue;
        }
        const CatalogItem* item = itemOf(std::string(c.name) + ".qch");
        ASSERT_NE(item, nullptr) << c.name;
        try {
            WithinSeconds(30, [&] { return provider.Load(*item); });
            ADD_FAILURE() << c.name << " was read";
        } catch (const EBookError& failure) {
            EXPECT_EQ(failure.path(), path);
            EXPECT_NE(failure.reason().find(c.reason), std::string::npos) << c.name << ": " << failure.reason();
        }
    }
    const CatalogItem* endless = itemOf("endless.docset");
    ASSERT_NE(endless, nullptr);
    try {
        WithinSeconds(30, [&] { return provider.Load(*endless); });
        ADD_FAILURE() << "the endless docset was read";
    } catch (const EBookError& failure) {
        EXPECT_EQ(failure.path(), endless->path);
        EXPECT_NE(failure.reason().find("searchIndex が通常の表ではありません (view)"), std::string::npos)
            << failure.reason();
    }
}

TEST(BookDatabases, PagesOfAFileWhoseDataTableIsAViewAreRefused) {
    TempFolder dir;
    const std::string qch = MakeQtHelp(dir, "pages", "FileDataTable", "view");
    auto archives = std::make_shared<BookArchives>();
    archives->Add(QtHelpReader::kScheme, "org.example.pages", qch);
    const BookPageReader reader(archives);
    std::string failure;
    EXPECT_FALSE(WithinSeconds(30, [&] { return reader.Read(QUrl("qthelp://org.example.pages/doc/index.html"),
                                                             kMaxBookPageBytes, &failure); }));
    EXPECT_NE(failure.find("FileDataTable"), std::string::npos) << failure;
}

TEST(BookDatabases, EachQueryIsBoundedInTimeAndRowsAndStops) {
    TempFolder dir;
    const std::string file = dir / "plain.sqlite";
    test::MakeDatabase(file, {"CREATE TABLE t (x INTEGER)"});
    const std::string endless = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) ";
    struct Case {
        const char* what;
        std::string sql;
        BookQueryLimits limits;
        bool stopSoon;
        const char* reason;
    };
    const Case cases[] = {
        {"time", endless + "SELECT x FROM r WHERE x = 0", {std::chrono::milliseconds(200), 1000}, false, "時間の上限"},
        {"rows", endless + "SELECT x FROM r", {std::chrono::milliseconds(60000), 1000}, false, "行数が上限 (1000 行)"},
        {"stop", endless + "SELECT x FROM r WHERE x = 0", {std::chrono::milliseconds(60000), 1000}, true, "中止"},
    };
    for (const Case& c : cases) {
        std::atomic<bool> stop{false};
        BookDatabase db(file, "/books/some.qch", "読めません", &stop, c.limits);
        std::thread stopper;
        if (c.stopSoon) {
            stopper = std::thread([&stop] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                stop = true;
            });
        }
        const auto started = std::chrono::steady_clock::now();
        try {
            BookQuery query(db, c.sql);
            while (query.Next()) {
            }
            ADD_FAILURE() << c.what << ": the query ended by itself";
        } catch (const EBookError& failure) {
            EXPECT_EQ(failure.path(), "/books/some.qch") << c.what;
            EXPECT_NE(failure.reason().find(c.reason), std::string::npos) << c.what << ": " << failure.reason();
        }
        if (stopper.joinable()) stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.what;
    }
}

}  // namespace
}  // namespace morvex
