// The full-text index reads the pages inside Qt help and CHM books through
// the same reader as the browser: an HTML page's bytes, stamped with the book
// file, and nothing for pictures, style sheets or books it does not know.

#include <QtTest>
#include <ctime>
#include <filesystem>

#include "../books/BookFixtures.h"
#include "BookArchives.h"
#include "BookEngineSetup.h"
#include "BookPageSource.h"

using namespace morvex;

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
        // The system's manual pages are searched by name, not by their text.
        QVERIFY(!source.Handles(QUrl("man:printf(3)")));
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
