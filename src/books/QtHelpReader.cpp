#include "QtHelpReader.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QHelpEngineCore>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>
#include <limits>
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
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QString firstValue(QSqlDatabase db, const QString& statement) {
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) return {};
    return query.value(0).toString();
}

// A link of the contents or the index, relative to the virtual folder; an
// address of the file's own pages written out in full counts as well.
std::optional<std::string> resolveLink(BookLinkResolver& resolve, const std::string& prefix, std::string link) {
    if (link.rfind(prefix, 0) == 0) link.erase(0, prefix.size());
    return resolve(link);
}

struct TableOfContents {
    std::string firstTitle;
    std::string firstLink;
};

// Each contents block is a QDataStream of (depth, link, title) in pre-order.
TableOfContents readContents(QSqlDatabase db, BookOutline& outline, BookLinkResolver& resolve,
                             const std::string& prefix) {
    TableOfContents toc;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Data FROM ContentsTable ORDER BY Id"))) return toc;
    while (query.next()) {
        const QByteArray data = query.value(0).toByteArray();
        QDataStream stream(data);
        stream.setVersion(QDataStream::Qt_5_0);
        while (!stream.atEnd()) {
            qint32 depth = 0;
            QString link;
            QString title;
            stream >> depth >> link >> title;
            if (stream.status() != QDataStream::Ok || depth < 0) break;
            const std::string name = utf8(title);
            std::string target = utf8(link);
            if (toc.firstTitle.empty()) {
                toc.firstTitle = name;
                toc.firstLink = target;
            }
            std::optional<std::string> path;
            if (!target.empty()) path = resolveLink(resolve, prefix, target);
            outline.OpenAt(std::size_t(depth), name, path);
        }
        while (outline.openCount() > 0) outline.Close();
    }
    return toc;
}

// A Qt help file's data is qCompress'ed: a big-endian length, then zlib. The
// length is the book's word only, so it is no more than a first guess of the
// room needed: the data is inflated in bounded steps and stops at the limit.
QByteArray uncompress(const std::string& path, const QByteArray& stored, std::uint64_t limit) {
    if (stored.size() < 4) throw EBookError(path, book_reason::TruncatedData());
    const quint32 length = qFromBigEndian<quint32>(stored.constData());
    if (length > limit) throw EBookError(path, book_reason::TooLarge(limit));
    const std::string data =
        InflateBounded(path, std::string_view(stored.constData() + 4, std::size_t(stored.size() - 4)), limit, length);
    return QByteArray(data.data(), qsizetype(data.size()));
}

// The index in file order, each keyword and target once.
void readIndex(QSqlDatabase db, KeywordList& keywords, BookLinkResolver& resolve, const std::string& prefix) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool ok = query.exec(QStringLiteral(
        "SELECT IndexTable.Name, Files.Name, IndexTable.Anchor FROM IndexTable "
        "JOIN (SELECT FileId, MIN(Name) AS Name FROM FileNameTable GROUP BY FileId) AS Files "
        "ON IndexTable.FileId = Files.FileId ORDER BY IndexTable.Id"));
    if (!ok) return;
    std::unordered_set<std::string> seen;
    std::string key;
    while (query.next()) {
        const std::string name = utf8(query.value(0).toString());
        std::string link = utf8(query.value(1).toString());
        const QString anchor = query.value(2).toString();
        if (!anchor.isEmpty()) link += "#" + utf8(anchor);
        const std::optional<std::string> path = resolveLink(resolve, prefix, link);
        if (!path) continue;
        key = name;
        key += '\0';
        key += *path;
        if (!seen.insert(key).second) continue;
        keywords.Add(name, *path);
    }
}

}  // namespace

std::string QtHelpReader::ReadNamespace(const std::string& path) {
    CheckBookFile(path, std::numeric_limits<std::uint64_t>::max());
    const QString name = QHelpEngineCore::namespaceName(QFile::decodeName(QByteArray::fromStdString(path)));
    if (name.isEmpty()) throw EBookError(path, book_reason::NotQtHelp());
    return utf8(name);
}

std::unique_ptr<SiteContent> QtHelpReader::Load(const std::string& path, std::string* namespaceName) {
    BookDatabase book(path, book_reason::NotQtHelp());
    const QSqlDatabase db = book.database();
    const std::string ns = utf8(firstValue(db, QStringLiteral("SELECT Name FROM NamespaceTable")));
    const std::string folder = utf8(firstValue(db, QStringLiteral("SELECT Name FROM FolderTable ORDER BY Id")));
    if (ns.empty()) throw EBookError(path, book_reason::NotQtHelp());

    const std::string baseUrl =
        std::string(kScheme) + "://" + PercentEncodeSegment(ns) + "/" +
        (folder.empty() ? "" : PercentEncodeSegment(folder) + "/");
    const std::string prefix = std::string(kScheme) + "://" + ns + "/" + folder + "/";
    BookLinkResolver resolve("/");
    BookOutline outline;
    const TableOfContents toc = readContents(db, outline, resolve, prefix);
    KeywordList keywords;
    readIndex(db, keywords, resolve, prefix);
    if (outline.builder().size() == 0 && keywords.size() == 0)
        throw EBookError(path, book_reason::NoContents());

    auto content = outline.Finish(keywords, kIndexCategory);
    content->caption = !toc.firstTitle.empty() ? toc.firstTitle : ns;
    content->baseUrl = baseUrl;
    std::optional<std::string> home;
    if (!toc.firstLink.empty()) home = ResolveBookLink(toc.firstLink, "/");
    content->homeUrl = baseUrl + home.value_or("index.html");
    if (resolve.outside() > 0)
        content->outlineFailure = std::make_exception_ptr(EBookLinksOutside(path, resolve.outside()));
    if (namespaceName != nullptr) *namespaceName = ns;
    return content;
}

std::optional<QtHelpReader::PageName> QtHelpReader::PageNameOf(const QUrl& address) {
    const std::optional<QString> inner = BookInnerPath(address);
    if (!inner) return std::nullopt;
    const qsizetype slash = inner->indexOf(u'/');
    if (slash <= 0 || slash + 1 == inner->size()) return std::nullopt;
    return PageName{inner->left(slash), inner->mid(slash + 1)};
}

std::optional<BookPage> QtHelpReader::ReadPage(const QUrl& address, const BookArchives& archives,
                                               std::uint64_t limit) {
    const std::optional<std::string> file = archives.File(kScheme, address.host().toStdString());
    const std::optional<PageName> inner = PageNameOf(address);
    if (!file || !inner) return std::nullopt;

    BookDatabase book(*file, "Qt help");
    QSqlQuery query(book.database());
    query.prepare(QStringLiteral(
        "SELECT FileDataTable.Data FROM FileDataTable, FileNameTable, FolderTable "
        "WHERE FileDataTable.Id = FileNameTable.FileId AND FileNameTable.FolderId = FolderTable.Id "
        "AND FolderTable.Name = ? AND (FileNameTable.Name = ? OR FileNameTable.Name = ?)"));
    query.addBindValue(inner->folder);
    query.addBindValue(inner->name);
    query.addBindValue(QStringLiteral("./") + inner->name);
    if (!query.exec() || !query.next()) return std::nullopt;
    const QByteArray data = uncompress(*file, query.value(0).toByteArray(), limit);
    query.finish();
    return BookPage{data, BookMimeTypeOf(inner->name, data)};
}

}  // namespace morvex
