// The paths an entry could have for a page shown: the engine's address,
// percent-encoded UTF-8, back to what a site list in UTF-8 or Shift-JIS may
// have written after its base address.

#include <QStringEncoder>
#include <QtTest>

#include "OutlineFollower.h"

using morvex::EntryPathsFor;

class OutlineFollowerTest : public QObject {
    Q_OBJECT

private slots:
    void paths_data() {
        QTest::addColumn<QUrl>("page");
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QStringList>("paths");
        const QUrl html("file:///site/html/");
        QTest::newRow("plain") << QUrl("file:///site/html/h1.html") << html << QStringList{"h1.html"};
        QTest::newRow("fragment left out")
            << QUrl("file:///site/html/h1.html#top") << html << QStringList{"h1.html"};
        QTest::newRow("folder below the base")
            << QUrl("file:///site/html/a/b.html") << html << QStringList{"a/b.html"};
        QTest::newRow("space") << QUrl::fromLocalFile("/site/html/a b.html") << html
                               << QStringList{"a%20b.html", "a b.html"};
        QTest::newRow("query") << QUrl("https://example.com/docs/search.html?q=a#r")
                               << QUrl("https://example.com/docs/")
                               << QStringList{"search.html?q=a", "search.html"};
        QTest::newRow("not under the base")
            << QUrl("file:///elsewhere/h1.html") << html << QStringList{};
        QTest::newRow("no base: the whole address")
            << QUrl("https://example.com/a.html#x") << QUrl()
            << QStringList{"https://example.com/a.html"};
        QTest::newRow("the base itself") << QUrl("https://example.com/docs/")
                                         << QUrl("https://example.com/docs/") << QStringList{""};
    }

    void paths() {
        QFETCH(QUrl, page);
        QFETCH(QUrl, base);
        QFETCH(QStringList, paths);
        QStringList found;
        for (const std::string& path : EntryPathsFor(page, base)) found << QString::fromStdString(path);
        QCOMPARE(found, paths);
    }

    void japaneseNamesInEitherEncoding() {
        const QString name = QStringLiteral("日本語.html");
        const auto paths = EntryPathsFor(QUrl::fromLocalFile("/site/html/" + name), QUrl("file:///site/html/"));
        QStringEncoder shiftJis("windows-31j");
        const QByteArray sjis = shiftJis.encode(name);
        const std::vector<std::string> expected = {
            QUrl::toPercentEncoding(name, "/.").toStdString(), name.toUtf8().toStdString(),
            sjis.toStdString()};
        QCOMPARE(paths, expected);
    }
};

QTEST_GUILESS_MAIN(OutlineFollowerTest)
#include "outlineFollower_test.moc"
