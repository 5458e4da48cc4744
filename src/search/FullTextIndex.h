#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "PageReader.h"
#include "PageText.h"
#include "SqliteDatabase.h"

namespace morvex {

// A page found by its text.
struct FullTextHit {
    QString url;
    QString title;
    std::string site;  // the path of the site that leads to it
    QString snippet;   // one line around the first match
    std::vector<std::pair<int, int>> marks;  // (start, length) of the matches in it
    QString findText;  // what to highlight in the page once it is shown
};

// The full-text index of local pages: an SQLite file with a table of pages
// (address, site, size and modification time) and an FTS5 table of their
// text (title, headings, body) with the trigram tokenizer, which finds any
// run of three or more characters, Japanese included, letter case ignored.
// One object is one connection, used from one thread: the indexer writes
// through one, searches read through another.
class FullTextIndex {
public:
    struct StoredPage {
        std::int64_t id = 0;
        PageStamp stamp;
    };

    explicit FullTextIndex(std::string path);
    ~FullTextIndex();
    FullTextIndex(const FullTextIndex&) = delete;
    FullTextIndex& operator=(const FullTextIndex&) = delete;

    // MorvexFolder(XdgCacheHome()) + "fulltext.sqlite".
    static std::string DefaultPath();

    // For writing: opens the file, making it when there is none and making it
    // anew when it is not this program's index, is of another version or is
    // damaged. Throws DatabaseError when even that fails.
    void OpenForWriting();
    // For searching: opens the file as it is; false when there is none yet or
    // it is not a sound index. Reopens it when it has been made anew.
    bool OpenForReading();
    // Deletes the file (and its journal) and makes an empty index.
    void Recreate();

    // Whether the last writer before this one ended without closing the
    // index (killed, crashed, the machine stopped): known once
    // OpenForWriting has run, which marks the index as being written until
    // this object goes.
    bool LastWriterEndedUncleanly() const { return uncleanBefore_; }
    // FTS5's own check of its index (its shadow tables, which PRAGMA
    // quick_check does not look into): false when it finds damage.
    bool CheckIntegrity();
    // Makes the text index anew from the stored texts (FTS5 "rebuild"), and
    // when those are damaged too, the whole file: then every page is read
    // again. Throws DatabaseError when even that fails.
    void Repair();
    const std::string& path() const { return path_; }

    // Writing; throws DatabaseError.
    void Begin();
    void Commit();
    QHash<QString, StoredPage> PagesOfSite(const std::string& site);
    std::int64_t PageId(const QString& url);  // 0: none
    void PutPage(const QString& url, const std::string& site, PageStamp stamp, const PageText& text);
    // A page the site leads to whose text there is none of: a file missing
    // (kMissingPage) or one that cannot be read as a page. Kept, so that it
    // is looked at again, not read again while its stamp stays.
    void PutPageWithoutText(const QString& url, const std::string& site, PageStamp stamp);
    static constexpr PageStamp kMissingPage{-1, 0, 0};
    void RemovePage(std::int64_t id);
    // Removes the pages of every site not in the list.
    void KeepOnlySites(const std::vector<std::string>& sites);
    std::int64_t PageCount();  // pages with text
    // The stamp of the files a site's pages were last all listed and
    // indexed from (SiteProvider::SourceFiles), or nothing; a site unchanged
    // since is not read again to learn its pages.
    std::optional<PageStamp> SiteListedFrom(const std::string& site);
    void SetSiteListedFrom(const std::string& site, std::optional<PageStamp> stamp);

    // Pages holding every word and "quoted phrase" of `text` (NFKC; letter
    // case ignored), best first: the words as typed, one after the other,
    // in the title, then in a heading, then in the text; then bm25 with the
    // title weighing most, then the headings. Words of fewer than three
    // characters are looked for by a scan of the text.
    // `sites` limits them to those sites' pages (empty: all). Throws
    // DatabaseError.
    std::vector<FullTextHit> Search(const QString& text, const std::vector<std::string>& sites,
                                    std::size_t limit = 30);

private:
    Statement& cached(const char* sql);
    void closeDatabase();
    void createSchema();
    bool isOurs();
    bool soundFile();
    std::uint64_t fileIdentity() const;

    std::string path_;
    SqliteDatabase db_;
    // Statements of the writer, prepared once per connection, by their text.
    std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
    std::uint64_t openedIdentity_ = 0;
    bool writing_ = false;
    bool uncleanBefore_ = false;
};

// The terms of a full-text query: each "quoted phrase" whole (its spaces
// made single), every other word apart; NFKC. A quote opens a phrase at the
// start of a word and closes it at the end of one; inside a word it is text.
QStringList FullTextTerms(const QString& text);

// One line of text around the first place of one of `words`, and where the
// words are in it (letter case ignored); for hits and for tests.
QString SnippetAround(const QString& text, const QStringList& words, int width,
                      std::vector<std::pair<int, int>>& marks);

}  // namespace morvex
