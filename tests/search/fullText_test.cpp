// The full-text index on a small tree of pages: text extraction (encodings,
// chrome left out), incremental indexing, pages that vanish, ranking by
// title, and damaged or foreign index files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <QStringEncoder>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <sqlite3.h>

#include "FullTextIndex.h"
#include "FullTextIndexer.h"
#include "FullTextSearcher.h"
#include "PageText.h"
#include "SiteListProvider.h"
#include "TestFiles.h"

namespace morvex {
namespace {

using test::TempFolder;

std::string Utf8(const char8_t* text) {
    // A u8 literal is made of char8_t, which does not convert to std::string, so the bytes are
    // taken over as they are, up to the first NUL.
    return std::string(reinterpret_cast<const char*>(text));
}

// Gives the text in the Windows variant of Shift_JIS, so that test pages can hold real Japanese
// bytes while the source stays UTF-8.
std::string ShiftJis(const char8_t* text) {
    QStringEncoder encoder("windows-31j");
    const QByteArray bytes = encoder.encode(QString::fromUtf8(reinterpret_cast<const char*>(text)));
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QByteArray Bytes(const std::string& text) {
    // Passes the length along, so bytes after a NUL are kept.
    return QByteArray(text.data(), qsizetype(text.size()));
}

TEST(PageTextExtraction, TitleHeadingsAndBodyWithoutChrome) {
    // Inline tags add no blank, hence "andcells", while list items are set apart. Full-width
    // letters come out as plain ones. Headings go into their own field, one per line, and do not
    // appear in the body again.
    const PageText text = ExtractPageText(Bytes(Utf8(
        u8"<html><head><title>表 要素</title><style>.x{color:red}</style>"
        u8"<script>var secret = 'scriptword';</script></head><body>"
        u8"<header><a href='/'>sitebanner</a></header>"
        u8"<nav>navonly</nav><div class='t-navbar'>navbarword</div>"
        u8"<main><h1>The <code>table</code> element</h1>"
        u8"<p>Rows and<b>cells</b> of a ｔａｂｌｅ.</p><h2>Attributes</h2><ul><li>border</li><li>width</li></ul>"
        u8"</main><footer>copyright</footer></body></html>")));
    EXPECT_EQ(text.title, QString::fromUtf8(u8"表 要素"));
    EXPECT_EQ(text.headings, QStringLiteral("The table element\nAttributes"));
    EXPECT_EQ(text.body, QStringLiteral("Rows andcells of a table. border width"));
}

// Each element is told apart by its name once and by its attributes in one
// pass: a table of what is chrome and what is kept.
TEST(PageTextExtraction, ChromeByRoleStyleClassAndId) {
    // Class and id values are matched word by word, with a hyphen as a boundary: t-navbar is
    // chrome, navigator is not. Entities are decoded first, so menu&amp;more counts as menu. A
    // header or footer is dropped at page level but kept inside main or article, and a class on
    // body never discards the whole page.
    const struct {
        const char* html;
        const char* body;
    } cases[] = {
        {"<div role='navigation'>x</div><p>kept</p>", "kept"},
        {"<div role='contentinfo'>x</div><p>kept</p>", "kept"},
        {"<div style='display: none'>x</div><p>kept</p>", "kept"},
        {"<div style='color:red'>shown</div>", "shown"},
        {"<div id='sidebar'>x</div><p>kept</p>", "kept"},
        {"<div class='t-navbar wide'>x</div><p>kept</p>", "kept"},
        {"<div class='menu&amp;more'>x</div><p>kept</p>", "kept"},  // an entity in the value
        {"<div class='navigator'>kept</div>", "kept"},                // a word of its own, not "nav"
        {"<body class='nav'><p>kept</p></body>", "kept"},             // the page as a whole
        {"<main><header>inside</header><p>kept</p></main>", "inside kept"},
        {"<header>outside</header><article><footer>inside</footer></article>", "inside"},
        {"<p>a<span>b</span><em>c</em><div>d</div></p>", "abc d"},  // inline and block
        {"<select><option>x</option></select><button>y</button><p>kept</p>", "kept"},
        {"<SCRIPT>x</SCRIPT><P>kept</P>", "kept"},                     // names in capitals
        {"<custom-element>own</custom-element><p>kept</p>", "own kept"},
    };
    for (const auto& [html, body] : cases)
        EXPECT_EQ(ExtractPageText(QByteArray(html)).body, QString::fromUtf8(body)) << html;
}

TEST(PageTextExtraction, EncodingsDeclaredOrNot) {
    // Put together from pieces, because only the Japanese parts need encoding; the markup is ASCII
    // and has the same bytes either way.
    const std::string declared = "<html><head><meta charset=\"Shift_JIS\"><title>" +
                                 ShiftJis(u8"日本語") + "</title></head><body><p>" +
                                 ShiftJis(u8"本文です") + "</p></body></html>";
    EXPECT_EQ(ExtractPageText(Bytes(declared)).body, QString::fromUtf8(u8"本文です"));
    EXPECT_EQ(ExtractPageText(Bytes(declared)).title, QString::fromUtf8(u8"日本語"));

    const std::string httpEquiv =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">"
        "</head><body>" + ShiftJis(u8"テキスト") + "</body></html>";
    EXPECT_EQ(ExtractPageText(Bytes(httpEquiv)).body, QString::fromUtf8(u8"テキスト"));

    // Without a declaration the bytes have to decide. Here they are not valid UTF-8, while the
    // next sample is, and both must come out right.
    const std::string undeclared = "<html><body><p>" + ShiftJis(u8"宣言なし") + "</p></body></html>";
    EXPECT_EQ(ExtractPageText(Bytes(undeclared)).body, QString::fromUtf8(u8"宣言なし"));
    const std::string utf8 = Utf8(u8"<p>ユーティーエフ</p>");
    EXPECT_EQ(ExtractPageText(Bytes(utf8)).body, QString::fromUtf8(u8"ユーティーエフ"));
}

TEST(PageTextExtraction, BadMarkupGivesWhatItCan) {
    EXPECT_TRUE(ExtractPageText(QByteArray()).body.isEmpty());
    EXPECT_EQ(ExtractPageText("<p>unclosed <b>bold <i>text").body, QStringLiteral("unclosed bold text"));
    QByteArray deep;
    // With 100,000 open elements, handling one call per level could exhaust the stack. The check
    // is that extraction returns without throwing; the text it yields is not looked at.
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    deep += "bottom";
    EXPECT_NO_THROW(ExtractPageText(deep));
    // The explicit length of 5 keeps the leading NUL from making the array empty.
    EXPECT_TRUE(ExtractPageText(QByteArray("\0\1\2\xff\xfe", 5)).title.isEmpty());
}

TEST(Snippets, OneLineAroundTheFirstMatch) {
    std::vector<std::pair<int, int>> marks;
    const QString text = QStringLiteral("Lorem ipsum dolor sit amet, the Vector holds items; vector again and more "
                                        "words after it that run on past the end of the line");
    // The term is given in lower case and matches both spellings. From the start of the first
    // match to the end of the second is 26 characters, so both fit in the 40 asked for, with text
    // cut off on either side.
    const QString snippet = SnippetAround(text, {QStringLiteral("vector")}, 40, marks);
    EXPECT_TRUE(snippet.startsWith(u'…'));
    EXPECT_TRUE(snippet.endsWith(u'…'));
    ASSERT_EQ(marks.size(), 2u);
    // A mark is a start and a length within the snippet, not the full text, so the leading
    // ellipsis is counted in the start.
    EXPECT_EQ(snippet.mid(marks[0].first, marks[0].second), QStringLiteral("Vector"));
    EXPECT_EQ(snippet.mid(marks[1].first, marks[1].second), QStringLiteral("vector"));
}

void Touch(const std::string& path, int secondsLater) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Moves the modification time on by whole seconds, so a rewritten file looks newer even if
    // both writes fell within the clock's resolution. The access time is kept.
    utimbuf times{st.st_atime, st.st_mtime + secondsLater};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Counts what it is asked to read, sites and pages.
class CountingProvider : public SiteListProvider {
public:
    using SiteListProvider::SiteListProvider;
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override {
        // Counted before the real load, so an attempt that fails counts too.
        ++loads;
        return SiteListProvider::Load(item);
    }
    // Mutable because Load is const, and atomic so that the test can read the count whichever
    // thread did the loading.
    mutable std::atomic<int> loads{0};
};

class CountingReader : public LocalPageReader {
public:
    std::optional<QByteArray> Read(const QUrl& address) const override {
        ++reads;
        return LocalPageReader::Read(address);
    }
    mutable std::atomic<int> reads{0};
};

// Two site lists over one folder of pages, and a database path that successive runs share. The
// provider and the page reader count their work across runs, which is how the tests see what was
// read again.
class FullTextIndexing : public ::testing::Test {
protected:
    void SetUp() override {
        folder.makeFolder("sites");
        folder.makeFolder("sites/pages");
        // Covers the kinds of link a site can have: one with a fragment, a remote one that is not
        // indexed, and one to a file that does not exist. With the start page, five pages of this
        // site can be read; the other site adds a sixth.
        folder.write("sites/local.lst",
                     "Local pages|pages/index.html|pages/\n"
                     "Top\n utf=utf.html#part\n sjis=sjis.html\n gone=gone.html\n"
                     " titled=titled.html\n remote=https://example.org/x.html\n missing=missing.html\n");
        folder.write("sites/other.lst", "Other|o.html|pages/\nTop\n o=other.html\n");
        folder.write("sites/pages/index.html", "<title>Index</title><p>start here</p>");
        folder.write("sites/pages/utf.html",
                     Utf8(u8"<title>UTF page</title><script>scriptword</script>"
                          u8"<p>段落のテキスト about the alpha release</p>"));
        folder.write("sites/pages/sjis.html",
                     "<meta charset=\"Shift_JIS\"><title>SJIS</title><p>" + ShiftJis(u8"日本語の本文") + "</p>");
        folder.write("sites/pages/gone.html", "<title>Gone</title><p>vanishing words</p>");
        folder.write("sites/pages/titled.html", "<title>Alpha guide</title><p>all about it</p>");
        folder.write("sites/pages/other.html", "<title>Other</title><p>alpha in another site</p>");
        database = folder / "cache/fulltext.sqlite";
        provider = std::make_shared<CountingProvider>(std::vector<std::string>{folder / "sites/"});
    }

    // One complete run with a new indexer and a new scan, as when the program starts again. The
    // indexer is gone when this returns, so what the next run knows comes from the database and
    // the site files.
    void Index() {
        FullTextIndexer indexer(database, {reader});
        indexer.Start(provider, provider->Scan().items);
        ASSERT_TRUE(indexer.WaitForDone(20000));
        EXPECT_EQ(indexer.LastFailure(), "");
        EXPECT_EQ(indexer.Done(), indexer.Total());
    }

    std::vector<QString> Titles(const QString& query, const std::vector<std::string>& sites = {}) {
        FullTextIndex reader(database);
        // An unreadable index gives an empty list, the same as no hit, so the tests pair such a
        // result with a count that must be right.
        if (!reader.OpenForReading()) return {};
        std::vector<QString> titles;
        for (const FullTextHit& hit : reader.Search(query, sites)) titles.push_back(hit.title);
        return titles;
    }

    // Damages the text index inside the file (FTS5's shadow table of its
    // terms), which PRAGMA quick_check does not see.
    void DamageTheTextIndex() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        // The random bytes have the length of the old ones, so the table's own structure stays
        // valid. FTS5 keeps its averages and its structure record in rows 1 and 10; sparing them
        // leaves the damage to show when terms are looked up.
        ASSERT_EQ(sqlite3_exec(db, "UPDATE texts_data SET block = randomblob(length(block)) WHERE id > 10",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        // Confirms the premise: SQLite's quick check still reports ok, so a test that uses this
        // damage cannot pass through that check alone.
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);
    }

    TempFolder folder;
    std::string database;
    std::shared_ptr<CountingProvider> provider;
    std::shared_ptr<CountingReader> reader = std::make_shared<CountingReader>();
};

TEST_F(FullTextIndexing, FindsLocalPagesByTheirText) {
    Index();
    using List = std::vector<QString>;
    EXPECT_EQ(Titles(QString::fromUtf8(u8"テキスト")), List{"UTF page"});
    EXPECT_EQ(Titles(QString::fromUtf8(u8"本文")), List{"SJIS"});  // two characters: a scan
    // Full-width and capital letters match plain ones, and both words are required: three pages
    // hold alpha, but one also holds release.
    EXPECT_EQ(Titles(QString::fromUtf8(u8"ＡＬＰＨＡ RELEASE")), List{"UTF page"});
    EXPECT_EQ(Titles("alpha").front(), "Alpha guide");  // the title weighs most
    EXPECT_EQ(Titles("alpha").size(), 3u);
    EXPECT_TRUE(Titles("scriptword").empty());
    EXPECT_EQ(Titles("alpha", {folder / "sites/other.lst"}), List{"Other"});
    // Query syntax and LIKE wildcards are only text to look for.
    for (const char* odd : {"\"alpha\" OR release", "al*", "% _", "'); DROP TABLE pages; --", "a\"b", "   "}) {
        EXPECT_TRUE(Titles(odd).empty()) << odd;
    }
    // Repeated after the odd queries to show that the table named in one of them is still there.
    EXPECT_EQ(Titles("alpha").size(), 3u);

    FullTextIndex reader(database);
    ASSERT_TRUE(reader.OpenForReading());
    const auto hits = reader.Search("release", {});
    ASSERT_EQ(hits.size(), 1u);
    // The list names this page with #part, but the address in the hit is the file's own, without
    // the fragment.
    EXPECT_EQ(hits[0].url, QUrl::fromLocalFile(QString::fromStdString(folder / "sites/pages/utf.html")).toString());
    EXPECT_EQ(hits[0].site, folder / "sites/local.lst");
    ASSERT_EQ(hits[0].marks.size(), 1u);
    EXPECT_EQ(hits[0].findText, "release");
}

TEST_F(FullTextIndexing, ChangedPagesAreReadAgainAndVanishedOnesLeave) {
    Index();
    // Stays open across the runs below, so the later counts also show that an open reader sees
    // what a new run has written.
    FullTextIndex counter(database);
    ASSERT_TRUE(counter.OpenForReading());
    EXPECT_EQ(counter.PageCount(), 6);  // index, utf, sjis, gone, titled, other

    folder.remove("sites/pages/gone.html");
    folder.write("sites/pages/utf.html", "<title>UTF page</title><p>rewritten omega text</p>");
    // The shifted time marks the page as changed, whatever the clock gave the write.
    Touch(folder / "sites/pages/utf.html", 5);
    Index();
    EXPECT_TRUE(Titles("vanishing").empty());
    EXPECT_EQ(Titles("omega"), std::vector<QString>{"UTF page"});
    EXPECT_TRUE(Titles("release").empty());
    EXPECT_EQ(counter.PageCount(), 5);

    // The page file itself stays on disk; it leaves the index because no site names it now. Index,
    // utf, sjis and titled remain, hence 4.
    folder.remove("sites/other.lst");  // a site that left the catalog takes its pages along
    Index();
    EXPECT_EQ(counter.PageCount(), 4);
}

TEST_F(FullTextIndexing, DamagedOrForeignFileIsMadeAnew) {
    Index();
    // Nothing of a database is left, not even the header. The side files are deleted too, so that
    // SQLite cannot bring old content back from a leftover log.
    test::writeBytes(database, std::string(8192, 'x'));
    ::unlink((database + "-wal").c_str());
    ::unlink((database + "-shm").c_str());
    EXPECT_TRUE(Titles("alpha").empty());  // a reader finds nothing, and does not fail
    Index();
    EXPECT_EQ(Titles("alpha").size(), 3u);

    ::unlink(database.c_str());
    sqlite3* foreign = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &foreign), SQLITE_OK);
    // A valid database that has a table called pages, but of another shape: finding the name alone
    // must not make the file pass as an index.
    ASSERT_EQ(sqlite3_exec(foreign, "CREATE TABLE pages(x); INSERT INTO pages VALUES(1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(foreign);
    EXPECT_TRUE(Titles("alpha").empty());
    Index();
    EXPECT_EQ(Titles("alpha").size(), 3u);
}

TEST_F(FullTextIndexing, DamagedPagesInsideTheFileAreFound) {
    Index();
    // Overwrite the middle of the file: the header stays, the tables do not.
    std::string bytes = test::readBytes(database);
    if (bytes.size() < 3 * 4096) GTEST_SKIP() << "index too small to damage its inside";
    // Starts past the first 4096 bytes, which hold the header, and changes one byte in 97. XOR
    // with a nonzero value always alters the byte. The size check above guarantees at least 12288
    // bytes, so subtracting 100 cannot wrap below zero.
    for (std::size_t i = 4096; i < bytes.size() - 100; i += 97) bytes[i] = char(bytes[i] ^ 0x5A);
    test::writeBytes(database, bytes);
    Index();
    EXPECT_EQ(Titles("alpha").size(), 3u);
}

TEST_F(FullTextIndexing, PhrasesAndWordsInTitlesAndHeadingsComeFirst) {
    // Four pages with the same two words, placed differently: scattered in the text, as a phrase
    // in the text, in a heading and in the title. They are listed in nearly the reverse of the
    // expected order, so the order of listing cannot pass for a ranking.
    folder.write("sites/phrases.lst",
                 "Phrases|pages/p1.html|pages/\nTop\n a=p1.html\n b=p2.html\n c=p3.html\n d=p4.html\n");
    folder.write("sites/pages/p1.html", "<title>Scattered</title><p>safety first; an exception is thrown later</p>");
    folder.write("sites/pages/p2.html", "<title>In the text</title><p>about exception safety guarantees</p>");
    folder.write("sites/pages/p3.html", "<title>Heading</title><h2>Exception safety</h2><p>more</p>");
    folder.write("sites/pages/p4.html", "<title>Exception safety</title><p>the guide</p>");
    Index();
    using List = std::vector<QString>;
    EXPECT_EQ(Titles("exception safety"), (List{"Exception safety", "Heading", "In the text", "Scattered"}));
    // Quotes demand the words side by side and in order, so the scattered page drops out, and the
    // reversed phrase below finds nothing.
    EXPECT_EQ(Titles("\"exception safety\""), (List{"Exception safety", "Heading", "In the text"}));
    EXPECT_EQ(Titles("\"safety exception\""), List{});
    EXPECT_EQ(Titles("\"is  thrown\" safety"), List{"Scattered"});  // spaces in a phrase are one
    EXPECT_EQ(FullTextTerms("\"a  b\"  c \"d"), (QStringList{"a b", "c", "d"}));  // an open phrase ends with the text
    // A quote opens a phrase only at the start of a term and closes it only before a blank or the
    // end. So a"b stays one term, and the quote between c and d belongs to the phrase.
    EXPECT_EQ(FullTextTerms("a\"b \"c\"d\" e"), (QStringList{"a\"b", "c\"d", "e"}));
}

TEST_F(FullTextIndexing, UnchangedSitesAndPagesAreNotReadAgain) {
    Index();
    // The counters run on through the whole test, so later checks compare with these values. Six
    // reads means one per existing page: the missing one was never handed to the reader.
    const int loads = provider->loads, reads = reader->reads;
    EXPECT_GT(loads, 0);
    EXPECT_EQ(reads, 6);
    Index();
    EXPECT_EQ(provider->loads, loads);  // the sites' files are as they were
    EXPECT_EQ(reader->reads, reads);

    // A page replaced by another file of the same size and time is read again.
    const std::string page = folder / "sites/pages/titled.html";
    struct stat before {};
    ASSERT_EQ(::stat(page.c_str(), &before), 0);
    // Gamma and Alpha have five letters each, so the file has the same size as the one it
    // replaces.
    folder.write("sites/pages/titled.tmp", "<title>Gamma guide</title><p>all about it</p>");
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    // The old time is copied to the nanosecond, and before the rename, so the page never appears
    // under its real name with a new time. Size and time then match, and only the file's identity
    // differs.
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "sites/pages/titled.tmp").c_str(), times, 0), 0);
    std::filesystem::rename(folder / "sites/pages/titled.tmp", page);
    // A page the site names that was missing comes once it is there.
    folder.write("sites/pages/missing.html", "<title>Found at last</title><p>late arrival</p>");
    Index();
    EXPECT_EQ(provider->loads, loads);
    // The two reads are the replaced page and the one that has now appeared. No site is loaded
    // again, because neither list file changed.
    EXPECT_EQ(reader->reads, reads + 2);
    EXPECT_EQ(Titles("gamma"), std::vector<QString>{"Gamma guide"});
    EXPECT_EQ(Titles("arrival"), std::vector<QString>{"Found at last"});

    // An edited site is read again.
    folder.write("sites/other.lst", "Other|o.html|pages/\nTop\n o=other.html\n t=titled.html\n");
    Touch(folder / "sites/other.lst", 5);
    Index();
    // Only the edited list is loaded; the other site is left alone.
    EXPECT_EQ(provider->loads, loads + 1);
}

TEST_F(FullTextIndexing, ADamagedTextIndexIsMendedWhenAQueryMeetsIt) {
    Index();
    DamageTheTextIndex();
    FullTextIndex damaged(database);
    // Opening succeeds despite the damage; it comes to light when a query reads the terms. Hence
    // the check that the error is marked as damage and not as some other failure.
    ASSERT_TRUE(damaged.OpenForReading());
    try {
        damaged.Search("alpha", {});
        ADD_FAILURE() << "the damage went unnoticed";
    } catch (const DatabaseError& failure) {
        EXPECT_TRUE(failure.damaged()) << failure.what();
    }

    // The searcher says so; the indexer, asked to, mends it and says so.
    FullTextSearcher searcher(database);
    std::atomic<bool> told{false};
    QObject context;
    // A direct connection runs the lambda in the thread that emits the signal, so no event loop is
    // needed here. That is why the flag is atomic.
    QObject::connect(&searcher, &FullTextSearcher::damaged, &context, [&] { told = true; }, Qt::DirectConnection);
    searcher.Search(1, "alpha", {});
    // Waits up to 200 times 25 ms, that is 5 seconds, and stops as soon as the signal has come.
    for (int i = 0; i < 200 && !told; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(told);

    FullTextIndexer indexer(database, {reader});
    std::atomic<int> repairing{0};
    QObject::connect(&indexer, &FullTextIndexer::repairing, &context, [&] { ++repairing; }, Qt::DirectConnection);
    indexer.Start(provider, provider->Scan().items);
    // Asked for after the start and before the wait, so the wait has to cover the repair as well.
    // The site and page files are unchanged; without this request the run would have no changed
    // page to lead it to the damage.
    indexer.Repair();
    ASSERT_TRUE(indexer.WaitForDone(20000));
    EXPECT_EQ(indexer.LastFailure(), "");
    EXPECT_EQ(repairing, 1);
    EXPECT_EQ(indexer.RepairsDone(), 1);
    EXPECT_FALSE(indexer.Repairing());
    EXPECT_EQ(Titles("alpha").size(), 3u);
    FullTextIndex sound(database);
    sound.OpenForWriting();
    // A search that works again does not prove that all terms are sound, so the index is checked
    // as a whole too.
    EXPECT_TRUE(sound.CheckIntegrity());
}

TEST_F(FullTextIndexing, ADamagedTextIndexIsMendedAtTheStartAfterAnUncleanEnd) {
    Index();
    DamageTheTextIndex();
    // A writer that is gone left its mark: the next run checks the index.
    const pid_t gone = ::fork();
    // The child leaves through _exit, which skips exit handlers and does not flush the buffers it
    // copied from the test. Waiting for it then matters: until it is reaped, its process number
    // still exists.
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // The mark lies beside the database and holds the writer's process number. Since that process
    // has ended, the mark stands for a run that was cut off.
    folder.write("cache/fulltext.sqlite-writer", std::to_string(gone) + "\n");
    {
        // No repair is requested here: the mark alone has to bring on the check. The inner block
        // destroys the indexer before the mark is looked for, so its clean end is part of what is
        // tested.
        FullTextIndexer indexer(database, {reader});
        indexer.Start(provider, provider->Scan().items);
        ASSERT_TRUE(indexer.WaitForDone(20000));
        EXPECT_EQ(indexer.RepairsDone(), 1);
    }
    EXPECT_EQ(Titles("alpha").size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(database + "-writer"));  // this one ended cleanly
    // A clean end leaves nothing to check.
    FullTextIndexer again(database, {reader});
    again.Start(provider, provider->Scan().items);
    ASSERT_TRUE(again.WaitForDone(20000));
    // With the mark gone the run has no reason to repair. A count of 1 here would mean that the
    // damage, or the mark, had survived the run before.
    EXPECT_EQ(again.RepairsDone(), 0);
}

}  // namespace
}  // namespace morvex
