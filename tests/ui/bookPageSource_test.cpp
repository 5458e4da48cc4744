// The full-text index reads the pages inside Qt help and CHM books through
// the same reader as the browser: an HTML page's bytes, stamped with the book
// file, and nothing for pictures, style sheets or books it does not know.

#include <QtTest>
#include <ctime>
#include <filesystem>

#include "../books/BookFixtures.h"
#include "../books/ChmFixtures.h"
#include "BookArchives.h"
#include "BookEngineSetup.h"
#include "BookPageSource.h"
#include "BookProvider.h"
#include "FullTextIndex.h"
#include "FullTextIndexer.h"

using namespace morvex;

namespace {

// The addresses of the pages the index finds for `query`, best first.
QStringList UrlsFound(FullTextIndex& index, const char* query) {
    QStringList urls;
    for (const FullTextHit& hit : index.Search(QString::fromUtf8(query), {})) urls << hit.url;
    return urls;
}

}  // namespace

class BookPageSourceTest : public QObject {
    Q_OBJECT

private slots:
    void pagesOfAQtHelpBook() {
        test::TempFolder dir;
        const std::string qch = test::MakeQtHelpBook(dir);
        if (qch.empty()) QSKIP("qhelpgenerator is not installed");
        auto archives = std::make_shared<BookArchives>();
        archives->Add("qthelp", "org.example.tiny", qch);
        const BookPageSource source(archives);

        const QUrl page("qthelp://org.example.tiny/doc/sub/chapter.html");
        QVERIFY(source.Handles(page));
        QVERIFY(!source.Handles(QUrl("file:///tmp/x.html")));
        // The system's manual pages are read for their text too, after the others.
        QVERIFY(source.Handles(QUrl("man:printf(3)")));
        QVERIFY(source.IndexLast(QUrl("man:printf(3)")));
        QVERIFY(!source.IndexLast(page));
        const auto bytes = source.Read(page);
        QVERIFY(bytes && bytes->contains("operator="));
        const auto stamp = source.Stamp(page);
        QVERIFY(stamp);
        QCOMPARE(stamp->size, std::int64_t(std::filesystem::file_size(qch)));

        // Not a page: a picture and a style sheet are not text to index.
        QVERIFY(!source.Read(QUrl("qthelp://org.example.tiny/doc/img/dot.png")));
        QVERIFY(!source.Read(QUrl("qthelp://org.example.tiny/doc/style.css")));
        // A book that is not known, and one whose file went away.
        QVERIFY(!source.Stamp(QUrl("qthelp://org.example.other/doc/index.html")));
        std::filesystem::remove(qch);
        QVERIFY(!source.Stamp(page));
        QVERIFY(!source.Read(page));
    }

    // The manual pages' text comes from their roff source, not from mandoc:
    // a word only in a page's DESCRIPTION (behind font escapes) is found,
    // the hit opens man:NAME(SECTION) and is titled by the NAME line; what
    // the roff source only defines or comments is not text of the page.
    void manPagesAreSearchedByTheirText() {
        test::TempFolder dir;
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir / "cache"));
        std::filesystem::create_directories(dir / "man/man1");
        std::filesystem::create_directories(dir / "man/man3");
        dir.write("man/man1/zebra.1",
                  ".TH ZEBRA 1\n.de XX\nmacrobodyword\n..\n.\\\" commentword\n.SH NAME\n"
                  "zebra \\- paint stripes\n.SH SYNOPSIS\n.B zebra\n[\\fB\\-w\\fR \\fIwidth\\fP]\n"
                  ".SH DESCRIPTION\nThe \\fBmarsu\\fPpial \\(em quokka paints.\n.SH SEE ALSO\n.BR zoo (3)\n");
        test::WriteGzip(dir / "man/man3/zoo.3.gz",
                        ".Dd January 1, 2020\n.Dt ZOO 3\n.Os\n.Sh NAME\n.Nm zoo\n.Nd keep animals\n"
                        ".Sh DESCRIPTION\n.Fn zoo_open\nopens the enclosure of a\n.Em wombatish\ncreature.\n");
        // Another name of zoo(3): its text is zoo(3)'s, found once, there.
        dir.write("man/man3/zoo_close.3", ".so man3/zoo.3\n");
        BookRoots roots;
        roots.own["man pages"] = {dir / "man/"};
        const auto provider = std::make_shared<BookProvider>(roots);
        const std::vector<CatalogItem> catalog = provider->Scan().items;
        QCOMPARE(catalog.size(), std::size_t(1));

        const std::string database = dir / "fulltext.sqlite";
        PageReaders readers{std::make_shared<LocalPageReader>(), std::make_shared<BookPageSource>(provider->archives())};
        {
            FullTextIndexer indexer(database, readers);
            indexer.Start(provider, catalog);
            QVERIFY(indexer.WaitForDone(30000));
            QCOMPARE(QString::fromStdString(indexer.LastFailure()), QString());
            QCOMPARE(indexer.Total(), 4);  // the three pages and the book's home page
        }
        FullTextIndex index(database);
        QVERIFY(index.OpenForReading());
        const std::vector<FullTextHit> hits = index.Search(QStringLiteral("marsupial"), {});
        QCOMPARE(hits.size(), std::size_t(1));
        QCOMPARE(hits[0].url, QStringLiteral("man:zebra(1)"));
        QCOMPARE(hits[0].title, QStringLiteral("zebra(1) — paint stripes"));
        QCOMPARE(UrlsFound(index, "quokka"), QStringList{QStringLiteral("man:zebra(1)")});
        QCOMPARE(UrlsFound(index, "wombatish"), QStringList{QStringLiteral("man:zoo(3)")});
        QCOMPARE(UrlsFound(index, "enclosure"), QStringList{QStringLiteral("man:zoo(3)")});
        QVERIFY(UrlsFound(index, "macrobodyword").isEmpty());
        QVERIFY(UrlsFound(index, "commentword").isEmpty());
        QVERIFY(UrlsFound(index, "Fn").isEmpty());

        // A second run reads no page again: their files are as they were.
        {
            FullTextIndexer indexer(database, readers);
            QSignalSpy progress(&indexer, &FullTextIndexer::progressed);
            indexer.Start(provider, catalog);
            QVERIFY(indexer.WaitForDone(30000));
            QCOMPARE(indexer.Done(), 4);
            QCOMPARE(indexer.Total(), 4);
            QVERIFY(progress.size() >= 2);
            QCOMPARE(progress.at(1).at(0).toInt(), 4);  // all known before any is read
        }
    }

    // Every page stored in a CHM file is in the full text, also those its
    // contents and index do not name (listed by its helper process); a style
    // sheet that holds the word is no page.
    void chmPagesTheIndexDoesNotNameAreSearched() {
        test::TempFolder dir;
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir / "cache"));
        std::filesystem::create_directories(dir / "user");
        const auto item = [](const char* name, const char* local) {
            return std::string("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"") + name +
                   "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\n";
        };
        const test::ChmFixture chm = test::BuildChm({
            {"/#SYSTEM", test::ChmSystem("Hidden pages"), true},
            {"/book.hhc", "<HTML><BODY><UL>\n" + item("Start", "index.html") + "</UL></BODY></HTML>\n", true},
            {"/index.html", "<html><title>Start</title><body><p>the named page</p></body></html>\n", true},
            {"/extra/hidden page.htm", "<html><title>Hidden</title><body><p>a platypus swims</p></body></html>\n", true},
            {"/Loud.HTML", "<html><title>Loud</title><body><p>an echidna digs</p></body></html>\n", false},
            {"/style.css", "p { /* platypus */ }\n", true},
        });
        dir.write("user/hidden.chm", chm.bytes);
        BookRoots roots;
        roots.userFolders = {dir / "user/"};
        const auto provider = std::make_shared<BookProvider>(roots);
        const std::vector<CatalogItem> catalog = provider->Scan().items;
        QCOMPARE(catalog.size(), std::size_t(1));
        const std::string host = "morvex-chm://" + BookArchives::FileHost(dir / "user/hidden.chm") + "/";
        const auto all = provider->AllPages(catalog[0]);
        QVERIFY(all);
        std::vector<std::string> pages = *all;
        std::sort(pages.begin(), pages.end());
        QCOMPARE(pages, (std::vector<std::string>{host + "Loud.HTML", host + "extra/hidden%20page.htm",
                                                   host + "index.html"}));

        const std::string database = dir / "fulltext.sqlite";
        {
            FullTextIndexer indexer(database, {std::make_shared<BookPageSource>(provider->archives())});
            indexer.Start(provider, catalog);
            QVERIFY(indexer.WaitForDone(30000));
            QCOMPARE(QString::fromStdString(indexer.LastFailure()), QString());
        }
        FullTextIndex index(database);
        QVERIFY(index.OpenForReading());
        QCOMPARE(UrlsFound(index, "platypus"), QStringList{QString::fromStdString(host + "extra/hidden%20page.htm")});
        QCOMPARE(UrlsFound(index, "echidna"), QStringList{QString::fromStdString(host + "Loud.HTML")});
    }

    void pagesOfAChmBook() {
        test::TempFolder dir;
        const std::string chm = test::MakeChmBook(dir);
        if (chm.empty()) QSKIP("chmcmd is not installed");
        auto archives = std::make_shared<BookArchives>();
        const std::string key = BookArchives::FileHost(chm);
        archives->Add("morvex-chm", key, chm);
        const BookPageSource source(archives);
        const QUrl page(QString::fromStdString("morvex-chm://" + key + "/index.html"));
        QVERIFY(source.Handles(page));
        const auto bytes = source.Read(page);
        QVERIFY(bytes && bytes->contains("Tiny manual"));
        QVERIFY(source.Stamp(page));
    }

    // A page whose stored length lies: the indexer stops reading at its own
    // limit. A page the book cannot give is shown as a page that says why.
    void pagesThatInflatePastTheLimitOrAreDamaged() {
        test::TempFolder dir;
        const std::string huge(BookPageSource::kMaxIndexedBytes + (1 << 20), ' ');
        const std::string qch = test::MakeQtHelpFile(
            dir, {{"bomb.html", test::Stored(1000, test::Deflate("<html><title>x</title>" + huge))},
                  {"fine.html", test::Stored(23, test::Deflate("<html><title>ok</title>"))},
                  {"damaged.html", test::Stored(10, "this is no zlib stream")}});
        auto archives = std::make_shared<BookArchives>();
        archives->Add("qthelp", "org.example.hostile", qch);
        const BookPageSource source(archives);
        const QUrl bomb("qthelp://org.example.hostile/doc/bomb.html");
        QVERIFY(source.Stamp(bomb));
        QVERIFY(!source.Read(bomb));
        QVERIFY(source.Read(QUrl("qthelp://org.example.hostile/doc/fine.html")));

        const EngineSetup setup = BookEngineSetup(archives);
        QVERIFY(setup.bookSchemes.contains("qthelp") && setup.bookSchemes.contains("morvex-chm"));
        // No such page: the engine says so itself.
        QVERIFY(!setup.readBookFile(QUrl("qthelp://org.example.hostile/doc/missing.html")));
        const std::optional<ServedFile> damaged = setup.readBookFile(QUrl("qthelp://org.example.hostile/doc/damaged.html"));
        QVERIFY(damaged);
        QVERIFY(damaged->mimeType.startsWith("text/html"));
        const QString text = QString::fromUtf8(damaged->data);
        QVERIFY2(text.contains(QStringLiteral("hostile.qch")) && text.contains(QStringLiteral("壊れています")),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(BookPageSourceTest)
#include "bookPageSource_test.moc"
