/*
 * Keeps a full-text index of pages in an SQLite file and searches it. A row in pages holds a
 * page's address and stamp, and the row in texts with the same number holds its words; sites
 * records what each site was listed from. A writer calls OpenForWriting, which replaces a foreign
 * or damaged file with an empty index, and then puts and removes pages between Begin and Commit. A
 * reader calls OpenForReading before Search, so that a replaced file is noticed. Search splits the
 * input with FullTextTerms and cuts its excerpts with SnippetAround.
 */
#include "FullTextIndex.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "XdgDirs.h"

namespace morvex {
namespace {

// "MVXF": what marks the file as this program's index.
constexpr std::int64_t kApplicationId = 0x4D565846;
// createSchema writes this number and kApplicationId as literals, the latter in decimal, so both
// places must change together. After a change here, isOurs rejects older files and OpenForWriting
// starts them anew.
constexpr std::int64_t kSchemaVersion = 2;

// Weights of title, headings and body in the ranking.
constexpr const char* kRanking = "bm25(texts, 10.0, 5.0, 1.0)";

// Escapes the wildcards of LIKE so that they match themselves: 50% becomes %50\%%. This works only
// in a clause with ESCAPE '\'.
QString LikePattern(const QString& word) {
    QString escaped;
    for (const QChar c : word) {
        if (c == u'%' || c == u'_' || c == u'\\') escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// Makes an FTS5 string, in which operators such as AND or * are plain text. A quote inside is
// doubled: a"b becomes "a""b".
QString Phrase(const QString& word) {
    QString quoted = word;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Lets a list of any length be bound to one placeholder, which the SQL unpacks with json_each.
QString JsonList(const std::vector<std::string>& values) {
    QJsonArray array;
    for (const std::string& value : values) array.append(QString::fromStdString(value));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Counts a surrogate pair once, because the trigram tokenizer works on whole characters, not on
// UTF-16 units.
std::int64_t CodePoints(const QString& text) {
    std::int64_t n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) n += !text.at(i).isLowSurrogate();
    return n;
}

}  // namespace

FullTextIndex::FullTextIndex(std::string path) : path_(std::move(path)) {}

FullTextIndex::~FullTextIndex() {
    closeDatabase();
    if (!writing_) return;
    // Ended cleanly: the mark goes, unless another writer has taken it over.
    const std::string mark = path_ + "-writer";
    std::FILE* file = std::fopen(mark.c_str(), "r");
    long pid = 0;
    if (file != nullptr) {
        // A mark that cannot be read counts as process 0, which never equals our own, so it is
        // left in place.
        if (std::fscanf(file, "%ld", &pid) != 1) pid = 0;
        std::fclose(file);
    }
    if (pid == long(::getpid())) ::unlink(mark.c_str());
}

namespace {

// Marks the index as being written by this process; true when the mark of a
// writer that is gone was still there.
bool MarkWriter(const std::string& path) {
    const std::string mark = path + "-writer";
    bool unclean = false;
    if (std::FILE* file = std::fopen(mark.c_str(), "r")) {
        long pid = 0;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it is gone;
        // a failure for lack of permission means it is alive. A mark without a valid number counts
        // as unclean, our own number does not.
        if (std::fscanf(file, "%ld", &pid) == 1 && pid > 0 && pid != long(::getpid()))
            unclean = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        else if (pid <= 0)
            unclean = true;
        std::fclose(file);
    }
    if (std::FILE* file = std::fopen(mark.c_str(), "w")) {
        std::fprintf(file, "%ld\n", long(::getpid()));
        std::fclose(file);
    }
    return unclean;
}

}  // namespace

// Checks the database structure first and then the full-text index within it, whose command
// reports damage by failing. Errors other than damage go to the caller, so that they are not taken
// for a broken index.
bool FullTextIndex::CheckIntegrity() {
    try {
        if (!soundFile()) return false;
        db_.Execute("INSERT INTO texts(texts, rank) VALUES('integrity-check', 0)");
        return true;
    } catch (const DatabaseError& failure) {
        if (failure.damaged()) return false;
        throw;
    }
}

// Tries the cheaper way first: rebuild makes the word index again from the text stored in texts.
// If damage remains, Recreate leaves an empty index, and the pages have to be put in again.
void FullTextIndex::Repair() {
    try {
        db_.Execute("INSERT INTO texts(texts) VALUES('rebuild')");
        if (CheckIntegrity()) return;
    } catch (const DatabaseError& failure) {
        if (!failure.damaged()) throw;
    }
    Recreate();
}

std::string FullTextIndex::DefaultPath() {
    return MorvexFolder(XdgCacheHome()) + "fulltext.sqlite";
}

// Returns 0 when the file cannot be examined. Otherwise device and inode are mixed, so that
// OpenForReading can tell that another file now lies at the same path.
std::uint64_t FullTextIndex::fileIdentity() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return 0;
    return (std::uint64_t(st.st_dev) << 40) ^ std::uint64_t(st.st_ino) ^ 1;
}

bool FullTextIndex::isOurs() {
    Statement id(db_, "PRAGMA application_id");
    Statement version(db_, "PRAGMA user_version");
    Statement tables(db_, "SELECT count(*) FROM sqlite_master WHERE name IN ('pages', 'texts', 'sites')");
    return id.Step() && id.Int(0) == kApplicationId && version.Step() &&
           version.Int(0) == kSchemaVersion && tables.Step() && tables.Int(0) == 3;
}

// The argument 1 stops the check at the first problem; a sound file gives the single row "ok".
bool FullTextIndex::soundFile() {
    Statement check(db_, "PRAGMA quick_check(1)");
    return check.Step() && check.Text(0) == QLatin1String("ok");
}

void FullTextIndex::createSchema() {
    // The switch to WAL stands outside the transaction below because SQLite cannot make it inside
    // one.
    db_.Execute("PRAGMA journal_mode = WAL");
    // One transaction covers the tables and both identifying numbers, so an interrupted creation
    // leaves no half-made schema behind. The trigram tokenizer is what lets MATCH find text in the
    // middle of a word, from three characters on.
    db_.Execute(
        "BEGIN;"
        "CREATE TABLE pages(id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE,"
        " site TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL, identity INTEGER NOT NULL);"
        "CREATE INDEX pages_site ON pages(site);"
        // What each site's pages were listed from, once they all were indexed.
        "CREATE TABLE sites(path TEXT PRIMARY KEY, size INTEGER NOT NULL, mtime INTEGER NOT NULL,"
        " identity INTEGER NOT NULL);"
        "CREATE VIRTUAL TABLE texts USING fts5(title, headings, body, tokenize = 'trigram');"
        // Fewer, larger merges while pages are added: building the index of a
        // few thousand pages costs about half as much, searching as much.
        "INSERT INTO texts(texts, rank) VALUES('automerge', 8);"
        "INSERT INTO texts(texts, rank) VALUES('crisismerge', 32);"
        "PRAGMA application_id = 1297504326;"
        "PRAGMA user_version = 2;"
        "COMMIT;");
}

// Discards all indexed content. The connection is closed before the files go; a process that still
// has the old file open keeps reading it until it looks at the path again.
void FullTextIndex::Recreate() {
    closeDatabase();
    // The side files must go too, since a leftover log does not belong to the new database.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path_ + suffix).c_str());
    statements_.clear();
    const std::size_t slash = path_.rfind('/');
    if (slash != std::string::npos) MakeFolders(path_.substr(0, slash + 1));
    db_.Open(path_, true);
    createSchema();
    openedIdentity_ = fileIdentity();
}

void FullTextIndex::OpenForWriting() {
    if (!writing_) {
        const std::size_t slash = path_.rfind('/');
        if (slash != std::string::npos) MakeFolders(path_.substr(0, slash + 1));
        // Done once per object: a later call would find our own number in the mark and lose the
        // answer about the previous writer. The folder must exist by now, or the mark could not be
        // written.
        uncleanBefore_ = MarkWriter(path_);
        writing_ = true;
    }
    try {
        const std::size_t slash = path_.rfind('/');
        if (slash != std::string::npos) MakeFolders(path_.substr(0, slash + 1));
        closeDatabase();
        db_.Open(path_, true);
        bool empty = false;
        {
            // Confined to this block so that the statement is gone before the schema is created or
            // Recreate closes the database.
            Statement objects(db_, "SELECT count(*) FROM sqlite_master");
            empty = objects.Step() && objects.Int(0) == 0;
        }
        // A database without any objects is new and only needs the schema. Anything else must
        // carry our numbers and tables and pass the quick check, or it is replaced.
        if (empty) {
            createSchema();
        } else if (!isOurs() || !soundFile()) {
            Recreate();
            return;
        }
        // The synchronous setting belongs to the connection and is not stored in the file. With
        // WAL, NORMAL can lose the latest commits in a power failure but keeps the database
        // consistent.
        db_.Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
        openedIdentity_ = fileIdentity();
    } catch (const DatabaseError& failure) {
        // Only damage justifies throwing the index away; other errors reach the caller with the
        // file untouched.
        if (!failure.damaged()) throw;
        Recreate();
    }
}

// Reports false instead of throwing when there is no usable index, and neither creates nor repairs
// one. Repeated calls are cheap while the file stays the same, as the connection and its
// statements are kept.
bool FullTextIndex::OpenForReading() {
    // Taken before opening: if the file is replaced in between, the older identity is remembered
    // and the next call opens it again. The other order could hide the replacement.
    const std::uint64_t identity = fileIdentity();
    if (identity == 0) {
        closeDatabase();
        return false;
    }
    if (db_.IsOpen() && identity == openedIdentity_) return true;
    try {
        closeDatabase();
        db_.Open(path_, false);
        if (!isOurs()) {
            closeDatabase();
            return false;
        }
        openedIdentity_ = identity;
        return true;
    } catch (const DatabaseError&) {
        closeDatabase();
        return false;
    }
}

// Prepares a statement at first use and hands out the same one, reset, afterwards. The reference
// holds until closeDatabase, and a caller must be done with it before asking for the same SQL
// again.
Statement& FullTextIndex::cached(const char* sql) {
    std::unique_ptr<Statement>& statement = statements_[sql];
    if (!statement) {
        statement = std::make_unique<Statement>(db_, sql);
    } else {
        statement->Reset();
    }
    return *statement;
}

void FullTextIndex::closeDatabase() {
    // Statements belong to the connection, so they are released before it closes.
    statements_.clear();
    db_.Close();
}

// The methods that put and remove pages open no transaction themselves. Without Begin, each of
// their statements commits alone, and an interruption could separate a page's row from its text.
void FullTextIndex::Begin() {
    db_.Execute("BEGIN");
}

void FullTextIndex::Commit() {
    db_.Execute("COMMIT");
}

QHash<QString, FullTextIndex::StoredPage> FullTextIndex::PagesOfSite(const std::string& site) {
    QHash<QString, StoredPage> pages;
    Statement select(db_, "SELECT url, id, size, mtime, identity FROM pages WHERE site = ?1");
    select.Bind(1, std::string_view(site));
    while (select.Step()) {
        // The column order of the query must follow the fields: the id first, then the three
        // numbers of the stamp.
        pages.insert(select.Text(0),
                     StoredPage{select.Int(1), PageStamp{select.Int(2), select.Int(3), select.Int(4)}});
    }
    return pages;
}

std::optional<PageStamp> FullTextIndex::SiteListedFrom(const std::string& site) {
    Statement& select = cached("SELECT size, mtime, identity FROM sites WHERE path = ?1");
    select.Bind(1, std::string_view(site));
    std::optional<PageStamp> stamp;
    if (select.Step()) stamp = PageStamp{select.Int(0), select.Int(1), select.Int(2)};
    // A SELECT left in the middle of its rows would keep its read transaction open, so it is reset
    // as soon as the value is copied.
    select.Reset();
    return stamp;
}

// Without a stamp the site's record is deleted, and SiteListedFrom then returns nullopt. With one,
// the primary key on path makes the insert replace an earlier record.
void FullTextIndex::SetSiteListedFrom(const std::string& site, std::optional<PageStamp> stamp) {
    if (!stamp) {
        Statement& remove = cached("DELETE FROM sites WHERE path = ?1");
        remove.Bind(1, std::string_view(site)).Step();
        return;
    }
    Statement& put = cached("INSERT OR REPLACE INTO sites(path, size, mtime, identity) VALUES(?1, ?2, ?3, ?4)");
    put.Bind(1, std::string_view(site)).Bind(2, stamp->size).Bind(3, stamp->mtimeNs).Bind(4, stamp->identity);
    put.Step();
}

// Returns 0 for an unknown address; SQLite numbers new rows here from 1, so 0 is free for that.
std::int64_t FullTextIndex::PageId(const QString& url) {
    Statement& select = cached("SELECT id FROM pages WHERE url = ?1");
    select.Bind(1, url);
    const std::int64_t id = select.Step() ? select.Int(0) : 0;
    select.Reset();
    return id;
}

// A known address keeps its id and gets a new stamp and text; a new one gets its id from the
// insert. Either way the text is stored under the id of the row in pages, which is what Search
// joins on.
void FullTextIndex::PutPage(const QString& url, const std::string& site, PageStamp stamp,
                            const PageText& text) {
    std::int64_t id = PageId(url);
    if (id != 0) {
        Statement& update =
            cached("UPDATE pages SET site = ?1, size = ?2, mtime = ?3, identity = ?4 WHERE id = ?5");
        update.Bind(1, std::string_view(site)).Bind(2, stamp.size).Bind(3, stamp.mtimeNs).Bind(4, stamp.identity);
        update.Bind(5, id);
        update.Step();
        // The old text has to go first, because the insert below uses the same rowid and would
        // otherwise conflict with it. For a page stored without text this deletes nothing.
        Statement& remove = cached("DELETE FROM texts WHERE rowid = ?1");
        remove.Bind(1, id).Step();
    } else {
        Statement& insert = cached(
            "INSERT INTO pages(url, site, size, mtime, identity) VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id");
        insert.Bind(1, url).Bind(2, std::string_view(site)).Bind(3, stamp.size).Bind(4, stamp.mtimeNs);
        insert.Bind(5, stamp.identity);
        if (insert.Step()) id = insert.Int(0);
        insert.Reset();  // RETURNING finishes at the next step
    }
    Statement& insert = cached("INSERT INTO texts(rowid, title, headings, body) VALUES(?1, ?2, ?3, ?4)");
    insert.Bind(1, id).Bind(2, text.title).Bind(3, text.headings).Bind(4, text.body);
    insert.Step();
}

// Records the page's stamp only. PagesOfSite lists such a page, but Search and PageCount, which
// start from texts, do not see it. An earlier version is removed first together with its text.
void FullTextIndex::PutPageWithoutText(const QString& url, const std::string& site, PageStamp stamp) {
    if (const std::int64_t id = PageId(url); id != 0) RemovePage(id);
    Statement& insert =
        cached("INSERT INTO pages(url, site, size, mtime, identity) VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id");
    insert.Bind(1, url).Bind(2, std::string_view(site)).Bind(3, stamp.size).Bind(4, stamp.mtimeNs);
    insert.Bind(5, stamp.identity);
    insert.Step();
    insert.Reset();
}

// No foreign key ties the two tables together, so both rows are deleted by hand.
void FullTextIndex::RemovePage(std::int64_t id) {
    Statement& text = cached("DELETE FROM texts WHERE rowid = ?1");
    text.Bind(1, id).Step();
    Statement& page = cached("DELETE FROM pages WHERE id = ?1");
    page.Bind(1, id).Step();
}

void FullTextIndex::KeepOnlySites(const std::vector<std::string>& sites) {
    const QString list = JsonList(sites);
    // Texts go first, as their site is known only through pages; once those rows were gone, the
    // texts could no longer be found. An empty list removes everything.
    Statement texts(db_,
                    "DELETE FROM texts WHERE rowid IN (SELECT id FROM pages"
                    " WHERE site NOT IN (SELECT value FROM json_each(?1)))");
    texts.Bind(1, list).Step();
    Statement pages(db_, "DELETE FROM pages WHERE site NOT IN (SELECT value FROM json_each(?1))");
    pages.Bind(1, list).Step();
    Statement listed(db_, "DELETE FROM sites WHERE path NOT IN (SELECT value FROM json_each(?1))");
    listed.Bind(1, list).Step();
}

std::int64_t FullTextIndex::PageCount() {
    Statement count(db_, "SELECT count(*) FROM texts");
    return count.Step() ? count.Int(0) : 0;
}

// Splits the input into words and quoted phrases: foo "bar  baz" a"b gives foo, bar baz and a"b.
// Normalising to KC first turns variants such as full-width letters into their ordinary forms.
QStringList FullTextTerms(const QString& text) {
    const QString normal = text.normalized(QString::NormalizationForm_KC);
    QStringList terms;
    QString word;
    bool quoted = false;
    auto flush = [&] {
        const QString term = quoted ? word.simplified() : word;
        if (!term.isEmpty()) terms << term;
        word.clear();
    };
    // A quote opens a phrase where a word starts and closes it where a word
    // ends; anywhere else it is a character to look for, as in a"b.
    for (qsizetype i = 0; i < normal.size(); ++i) {
        const QChar c = normal.at(i);
        const bool atEnd = i + 1 == normal.size() || normal.at(i + 1).isSpace();
        if (c == u'"' && !quoted && word.isEmpty()) {
            quoted = true;
        } else if (c == u'"' && quoted && atEnd) {
            flush();
            quoted = false;
        } else if (!quoted && c.isSpace()) {
            flush();
        } else {
            word += c;
        }
    }
    // Adds the last word, and also a phrase whose closing quote is missing, which runs to the end
    // of the input.
    flush();
    return terms;
}

// Finds pages that contain every term, best first, and returns at most limit of them. An empty
// list of sites means all sites.
std::vector<FullTextHit> FullTextIndex::Search(const QString& text,
                                               const std::vector<std::string>& sites,
                                               std::size_t limit) {
    const QStringList words = FullTextTerms(text);
    if (words.isEmpty() || limit == 0) return {};
    QStringList phrases, scans;
    // The trigram index holds no entry for fewer than three characters, so shorter terms are
    // looked for with LIKE in the rows themselves.
    for (const QString& word : words) (CodePoints(word) >= 3 ? phrases : scans) << word;

    // Only placeholders go into the statement; every word is bound.
    QString sql = QStringLiteral(
        "SELECT p.url, p.site, texts.title, p.id FROM texts JOIN pages p ON p.id = texts.rowid"
        " WHERE 1");
    // Numbers are given out in the order the clauses are added and reused when binding. For the
    // terms title and ab with sites given, MATCH gets ?1, LIKE ?2, the sites ?3, the whole input
    // ?4 and the limit ?5. SQLite counts from 1, so 0 marks an unused clause.
    int next = 1;
    const int matchAt = phrases.isEmpty() ? 0 : next++;
    if (matchAt) sql += QStringLiteral(" AND texts MATCH ?%1").arg(matchAt);
    const int firstScan = next;
    for (qsizetype i = 0; i < scans.size(); ++i, ++next) {
        sql += QStringLiteral(
                   " AND (texts.title LIKE ?%1 ESCAPE '\\' OR texts.headings LIKE ?%1 ESCAPE '\\'"
                   " OR texts.body LIKE ?%1 ESCAPE '\\')")
                   .arg(next);
    }
    const int sitesAt = sites.empty() ? 0 : next++;
    if (sitesAt) sql += QStringLiteral(" AND p.site IN (SELECT value FROM json_each(?%1))").arg(sitesAt);
    // Pages that hold the words as they were typed, one after the other,
    // come first: in their title, then in a heading, then in their text; then
    // bm25, which weighs the title most, then the headings. One word is
    // always in the text it was found in, so it is not looked for there.
    const int wholeAt = next++;
    // Each LIKE yields 0 or 1. With the weights 4, 2 and 1 a hit in the title outranks hits in
    // headings and body together.
    sql += QStringLiteral(" ORDER BY (texts.title LIKE ?%1 ESCAPE '\\') * 4"
                          " + (texts.headings LIKE ?%1 ESCAPE '\\') * 2")
               .arg(wholeAt);
    if (words.size() > 1) sql += QStringLiteral(" + (texts.body LIKE ?%1 ESCAPE '\\')").arg(wholeAt);
    sql += QStringLiteral(" DESC");
    // bm25 works only with a MATCH, so pure scans fall back to the id. It returns smaller numbers
    // for better matches, hence ascending order after the DESC of the first key.
    sql += matchAt ? QStringLiteral(", %1").arg(QLatin1String(kRanking)) : QStringLiteral(", p.id");
    sql += QStringLiteral(" LIMIT ?%1").arg(next);

    const QByteArray utf8 = sql.toUtf8();
    Statement select(db_, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (matchAt) {
        QStringList quoted;
        for (const QString& phrase : phrases) quoted << Phrase(phrase);
        // FTS5 reads strings separated by spaces as joined by AND, so every phrase must occur.
        select.Bind(matchAt, quoted.join(u' '));
    }
    for (qsizetype i = 0; i < scans.size(); ++i) select.Bind(firstScan + int(i), LikePattern(scans[i]));
    if (sitesAt) select.Bind(sitesAt, JsonList(sites));
    select.Bind(wholeAt, LikePattern(words.join(u' ')));
    select.Bind(next, std::int64_t(limit));

    std::vector<FullTextHit> hits;
    std::vector<std::int64_t> ids;
    while (select.Step()) {
        FullTextHit hit;
        hit.url = select.Text(0);
        hit.site = select.Bytes(1);
        hit.title = select.Text(2);
        ids.push_back(select.Int(3));
        hits.push_back(std::move(hit));
    }
    // The text only of the pages shown, not of every page that matched.
    Statement bodyOf(db_, "SELECT body FROM texts WHERE rowid = ?1");
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // A statement that has been stepped must be reset before it can take a new value.
        bodyOf.Reset();
        bodyOf.Bind(1, ids[i]);
        const QString body = bodyOf.Step() ? bodyOf.Text(0) : QString();
        FullTextHit& hit = hits[i];
        hit.snippet = SnippetAround(body, words, 90, hit.marks);
        // Takes the first marked stretch as it is spelled in the snippet. Without a mark, for
        // instance when the term occurs only in the title, the first term is used.
        hit.findText = hit.marks.empty() ? words.front()
                                         : hit.snippet.mid(hit.marks.front().first, hit.marks.front().second);
    }
    return hits;
}

// Cuts about width characters around the earliest occurrence of any word, or from the start when
// none occurs, and fills marks with position and length pairs that refer to the returned snippet.
QString SnippetAround(const QString& text, const QStringList& words, int width,
                      std::vector<std::pair<int, int>>& marks) {
    marks.clear();
    qsizetype first = -1;
    for (const QString& word : words) {
        const qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
        if (at >= 0 && (first < 0 || at < first)) first = at;
    }
    // A little of what comes before the match, most of what follows it.
    qsizetype start = first < 0 ? 0 : std::max<qsizetype>(0, first - width / 6);
    // Start at a word when one begins close by.
    if (start > 0) {
        // With a width of 90 and a match at 100, start is 85; a space at 88 moves it to 89. The
        // space must lie before the match, so the match is never cut.
        const qsizetype space = text.indexOf(u' ', start);
        if (space >= 0 && space < first && space - start < 8) start = space + 1;
    }
    const qsizetype end = std::min<qsizetype>(text.size(), start + width);
    const QString lead = start > 0 ? QStringLiteral("…") : QString();
    QString snippet = lead + text.mid(start, end - start) + (end < text.size() ? QStringLiteral("…") : QString());
    // Searches the finished snippet, since the leading ellipsis shifts positions against the text.
    // Words must not be empty, or the inner loop would not advance; FullTextTerms yields no empty
    // ones.
    for (const QString& word : words) {
        for (qsizetype at = snippet.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = snippet.indexOf(word, at + word.size(), Qt::CaseInsensitive)) {
            marks.emplace_back(int(at), int(word.size()));
        }
    }
    std::sort(marks.begin(), marks.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& mark : marks) {
        // Joins marks that overlap or touch, which relies on the sorting above. For abc and cde in
        // abcde, (0, 3) and (2, 3) become (0, 5).
        if (!merged.empty() && mark.first <= merged.back().first + merged.back().second) {
            merged.back().second = std::max(merged.back().second, mark.first + mark.second - merged.back().first);
        } else {
            merged.push_back(mark);
        }
    }
    marks = std::move(merged);
    return snippet;
}

}  // namespace morvex
