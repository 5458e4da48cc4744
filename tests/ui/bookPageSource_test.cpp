// The full-text index reads the pages inside Qt help and CHM books through
// the same reader as the browser: an HTML page's bytes, stamped with the book
// file, and nothing for pictures, style sheets or books it does not know.

#include <QtTest>
#include <ctime>
#include <filesystem>

#include "../books/BookFixtures.h"
#include "BookArchives.h"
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
};

QTEST_GUILESS_MAIN(BookPageSourceTest)
#include "bookPageSource_test.moc"
