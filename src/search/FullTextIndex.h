#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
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
    const std::string& path() const { return path_; }

    // Writing; throws DatabaseError.
    void Begin();
    void Commit();
    QHash<QString, StoredPage> PagesOfSite(const std::string& site);
    std::int64_t PageId(const QString& url);  // 0: none
    void PutPage(const QString& url, const std::string& site, PageStamp stamp, const PageText& text);
    void RemovePage(std::int64_t id);
    // Removes the pages of every site not in the list.
    void KeepOnlySites(const std::vector<std::string>& sites);
    std::int64_t PageCount();

    // Pages holding every word of `text` (NFKC; letter case ignored), best
    // first: bm25 with the title weighing most, then the headings. Words of
    // fewer than three characters are looked for by a scan of the text.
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
};

// One line of text around the first place of one of `words`, and where the
// words are in it (letter case ignored); for hits and for tests.
QString SnippetAround(const QString& text, const QStringList& words, int width,
                      std::vector<std::pair<int, int>>& marks);

}  // namespace morvex
