/*
 * Reads Qt help files as SQL databases through BookDatabase. Load turns the contents and the index
 * into an outline with a start page, ListPages gives the addresses of the stored HTML pages, and
 * ReadPage fetches and inflates the page behind one address. The methods share no state: each
 * opens the file anew and first requires the tables it cannot do without. What ties them together
 * is the address form of namespace, folder and name, which Load and ListPages build and ReadPage
 * takes apart with PageNameOf.
 */
#include "QtHelpReader.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QtEndian>
#include <unordered_set>

#include "BookDatabase.h"
#include "BookErrors.h"
#include "BookInput.h"
#include "BookPaths.h"
#include "BookOutline.h"

namespace morvex {

const char* const QtHelpReader::kIndexCategory = "索引";
const char* const QtHelpReader::kScheme = "qthelp";

namespace {

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The size is passed along so that a null character inside the text does not cut it short.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string firstValue(BookDatabase& db, std::string_view statement) {
    BookQuery query(db, statement);
    // No row and an empty value look the same to the callers, which test for an empty string.
    if (!query.Next()) return {};
    return query.Text(0);
}

// A link of the contents or the index, relative to the virtual folder; an
// address of the file's own pages written out in full counts as well.
std::optional<std::string> resolveLink(BookLinkResolver& resolve, const std::string& prefix, std::string link) {
    if (link.rfind(prefix, 0) == 0) link.erase(0, prefix.size());
    return resolve(link);
}

// The title and link of the first titled entry, as the file spells them; Load makes the caption
// and the start page from them.
struct TableOfContents {
    std::string firstTitle;
    std::string firstLink;
};

// Each contents block is a QDataStream of (depth, link, title) in pre-order.
TableOfContents readContents(BookDatabase& db, BookOutline& outline, BookLinkResolver& resolve,
                             const std::string& prefix) {
    TableOfContents toc;
    if (!db.HasTable("ContentsTable")) return toc;
    // Each row is a block of its own: sections still open at its end are closed, so the next row's
    // depths count from the top again.
    BookQuery query(db, "SELECT Data FROM ContentsTable ORDER BY Id");
    while (query.Next()) {
        const std::string_view bytes = query.Bytes(0);
        // fromRawData does not copy, so the stream reads the query's own bytes. The query must not
        // move to its next row before the block is done.
        const QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        QDataStream stream(data);
        stream.setVersion(QDataStream::Qt_5_0);
        while (!stream.atEnd()) {
            qint32 depth = 0;
            QString link;
            QString title;
            stream >> depth >> link >> title;
            // A damaged or cut block ends here, but the entries read before it stay and the next
            // row is still read. A negative depth would turn into a huge std::size_t in OpenAt.
            if (stream.status() != QDataStream::Ok || depth < 0) break;
            const std::string name = utf8(title);
            std::string target = utf8(link);
            // An entry without a title leaves this test true, so the next entry replaces its link
            // too.
            if (toc.firstTitle.empty()) {
                toc.firstTitle = name;
                toc.firstLink = target;
            }
            // An entry without a link, or with one the resolver turns down, still goes into the
            // outline without a path, so the entries below it keep their place.
            std::optional<std::string> path;
            if (!target.empty()) path = resolveLink(resolve, prefix, target);
            outline.OpenAt(std::size_t(depth), name, path, EntryKind::Section);
        }
        while (outline.openCount() > 0) outline.Close();
    }
    return toc;
}

// A Qt help file's data is qCompress'ed: a big-endian length, then zlib. The
// length is the book's word only, so it is no more than a first guess of the
// room needed: the data is inflated in bounded steps and stops at the limit.
QByteArray uncompress(const std::string& path, std::string_view stored, std::uint64_t limit) {
    if (stored.size() < 4) throw EBookError(path, book_reason::TruncatedData());
    // The bytes 00 00 01 00 mean 256. A length over the limit is refused before anything is
    // inflated; a smaller one proves nothing, so the limit goes to InflateBounded as well.
    const quint32 length = qFromBigEndian<quint32>(stored.data());
    if (length > limit) throw EBookError(path, book_reason::TooLarge(limit));
    const std::string data = InflateBounded(path, stored.substr(4), limit, length);
    return QByteArray(data.data(), qsizetype(data.size()));
}

// The index in file order, each keyword and target once.
void readIndex(BookDatabase& db, KeywordList& keywords, BookLinkResolver& resolve, const std::string& prefix) {
    // The index needs both tables for its join; without either the book simply has no keywords.
    if (!db.HasTable("IndexTable") || !db.HasTable("FileNameTable")) return;
    // A file can have several rows in FileNameTable. The inner query keeps one name for each
    // FileId, as otherwise an index entry would come back once for each of them.
    BookQuery query(db,
                    "SELECT IndexTable.Name, Files.Name, IndexTable.Anchor FROM IndexTable "
                    "JOIN (SELECT FileId, MIN(Name) AS Name FROM FileNameTable GROUP BY FileId) AS Files "
                    "ON IndexTable.FileId = Files.FileId ORDER BY IndexTable.Id");
    std::unordered_set<std::string> seen;
    std::string key;
    while (query.Next()) {
        const std::string name = query.Text(0);
        std::string link = query.Text(1);
        const std::string anchor = query.Text(2);
        if (!anchor.empty()) link += "#" + anchor;
        const std::optional<std::string> path = resolveLink(resolve, prefix, link);
        if (!path) continue;
        key = name;
        // The null byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc"
        // would give the same key.
        key += '\0';
        key += *path;
        if (!seen.insert(key).second) continue;
        keywords.Add(name, *path);
    }
}

}  // namespace

std::string QtHelpReader::ReadNamespace(const std::string& path, const std::atomic<bool>* stop) {
    // Read as Qt Help reads it, but through a connection whose queries are
    // bounded: the file is the book's word, not Qt's.
    BookDatabase book(path, path, book_reason::NotQtHelp(), stop);
    book.RequireTables({"NamespaceTable"});
    const std::string name = firstValue(book, "SELECT Name FROM NamespaceTable LIMIT 1");
    if (name.empty()) throw EBookError(path, book_reason::NotQtHelp());
    return name;
}

std::unique_ptr<SiteContent> QtHelpReader::Load(const std::string& path, std::string* namespaceName,
                                                const std::atomic<bool>* stop) {
    BookDatabase db(path, path, book_reason::NotQtHelp(), stop);
    db.RequireTables({"NamespaceTable", "FolderTable"});
    const std::string ns = firstValue(db, "SELECT Name FROM NamespaceTable LIMIT 1");
    const std::string folder = firstValue(db, "SELECT Name FROM FolderTable ORDER BY Id LIMIT 1");
    if (ns.empty()) throw EBookError(path, book_reason::NotQtHelp());

    // baseUrl is an address to be served, so its names are percent-encoded. The prefix keeps them
    // raw, as it is compared with links in the file's own spelling.
    const std::string baseUrl =
        std::string(kScheme) + "://" + PercentEncodeSegment(ns) + "/" +
        (folder.empty() ? "" : PercentEncodeSegment(folder) + "/");
    const std::string prefix = std::string(kScheme) + "://" + ns + "/" + folder + "/";
    // The contents and the index share this resolver, so its outside count at the end covers the
    // links of both.
    BookLinkResolver resolve("/");
    BookOutline outline;
    const TableOfContents toc = readContents(db, outline, resolve, prefix);
    KeywordList keywords;
    readIndex(db, keywords, resolve, prefix);
    // Either one is enough: a book with just an index, or just contents, still loads.
    if (outline.builder().size() == 0 && keywords.size() == 0)
        throw EBookError(path, book_reason::NoContents());

    auto content = outline.Finish(keywords, kIndexCategory);
    content->caption = !toc.firstTitle.empty() ? toc.firstTitle : ns;
    content->baseUrl = baseUrl;
    // This lookup goes past the shared resolver, so the first link is not counted again in
    // outside(). If there is no usable link, the start page is index.html.
    std::optional<std::string> home;
    if (!toc.firstLink.empty()) home = ResolveBookLink(toc.firstLink, "/");
    content->homeUrl = baseUrl + home.value_or("index.html");
    // Links that lead outside do not fail the load: the error travels with the content, and the
    // rest of the book remains usable.
    if (resolve.outside() > 0)
        content->outlineFailure = std::make_exception_ptr(EBookLinksOutside(path, resolve.outside()));
    if (namespaceName != nullptr) *namespaceName = ns;
    return content;
}

std::vector<std::string> QtHelpReader::ListPages(const std::string& path, const std::atomic<bool>* stop) {
    BookDatabase db(path, path, book_reason::NotQtHelp(), stop);
    db.RequireTables({"NamespaceTable", "FolderTable", "FileNameTable"});
    const std::string ns = firstValue(db, "SELECT Name FROM NamespaceTable LIMIT 1");
    if (ns.empty()) throw EBookError(path, book_reason::NotQtHelp());
    BookQuery query(db,
                    "SELECT FolderTable.Name, FileNameTable.Name FROM FileNameTable, FolderTable "
                    "WHERE FileNameTable.FolderId = FolderTable.Id ORDER BY FileNameTable.FileId");
    std::vector<std::string> pages;
    BookNames seen;
    const std::string host = std::string(kScheme) + "://" + PercentEncodeSegment(ns) + "/";
    while (query.Next()) {
        const std::string folder = query.Text(0), name = query.Text(1);
        // A row without a folder is left out because PageNameOf needs a non-empty first step to
        // find the page again.
        if (folder.empty() || !(EndsWithIgnoringCase(name, ".html") || EndsWithIgnoringCase(name, ".htm")))
            continue;
        // The name's own steps, kept inside the folder as a link would be.
        const std::optional<std::string> inner = ResolveBookLink(name, "/");
        if (!inner || inner->empty()) continue;
        std::string address = host + PercentEncodeSegment(folder) + "/" + *inner;
        // Names that differ in spelling but resolve to one address are listed once, at the place
        // of the first.
        if (seen.insert(address).second) pages.push_back(std::move(address));
    }
    return pages;
}

std::optional<QtHelpReader::PageName> QtHelpReader::PageNameOf(const QUrl& address) {
    const std::optional<QString> inner = BookInnerPath(address);
    if (!inner) return std::nullopt;
    const qsizetype slash = inner->indexOf(u'/');
    // "doc/sub/a.html" splits at the first slash into "doc" and "sub/a.html". "doc", "doc/" and
    // "/a.html" give nothing, as the folder or the name would be empty.
    if (slash <= 0 || slash + 1 == inner->size()) return std::nullopt;
    return PageName{inner->left(slash), inner->mid(slash + 1)};
}

std::optional<BookPage> QtHelpReader::ReadPage(const QUrl& address, const BookArchives& archives,
                                               std::uint64_t limit) {
    const std::optional<std::string> file = archives.File(kScheme, address.host().toStdString());
    const std::optional<PageName> inner = PageNameOf(address);
    // An unknown namespace or an incomplete address is an ordinary miss and ends before any
    // database is opened.
    if (!file || !inner) return std::nullopt;

    BookDatabase book(*file, *file, book_reason::NotQtHelp());
    book.RequireTables({"FileDataTable", "FileNameTable", "FolderTable"});
    BookQuery query(book,
                    "SELECT FileDataTable.Data FROM FileDataTable, FileNameTable, FolderTable "
                    "WHERE FileDataTable.Id = FileNameTable.FileId AND FileNameTable.FolderId = FolderTable.Id "
                    "AND FolderTable.Name = ?1 AND (FileNameTable.Name = ?2 OR FileNameTable.Name = ?3) LIMIT 1");
    const std::string name = utf8(inner->name);
    // The name is also tried with "./" in front, for files that store it that way. Binding the
    // values keeps quotes in an address from becoming part of the SQL.
    query.Bind(1, utf8(inner->folder)).Bind(2, name).Bind(3, "./" + name);
    if (!query.Next()) return std::nullopt;
    const QByteArray data = uncompress(*file, query.Bytes(0), limit);
    return BookPage{data, BookMimeTypeOf(inner->name, data)};
}

}  // namespace morvex
