#include "BookPageReader.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include "BookDatabase.h"
#include "BookErrors.h"
#include "BookLinks.h"
#include "ChmArchive.h"
#include "ChmReader.h"
#include "QtHelpReader.h"

namespace morvex {
namespace {

// The path of an address inside its book, without ".." steps; nothing when
// it would climb out.
std::optional<QString> innerPath(const QUrl& address) {
    const QByteArray path = address.path(QUrl::FullyDecoded).toUtf8();
    const std::optional<std::string> inner = ResolveBookLink(std::string_view(path.constData(), std::size_t(path.size())), "/");
    if (!inner || inner->empty()) return std::nullopt;
    return QString::fromStdString(*inner);
}

// A Qt help file's data is qCompress'ed: a big-endian length, then zlib. The
// length is checked before anything is allocated for it.
std::optional<QByteArray> uncompress(const QByteArray& stored) {
    if (stored.size() < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(stored.constData());
    if (length > quint32(BookPageReader::kMaxPageBytes)) return std::nullopt;
    QByteArray data = qUncompress(stored);
    if (data.isEmpty() && length != 0) return std::nullopt;
    return data;
}

}  // namespace

BookPageReader::BookPageReader(std::shared_ptr<const BookArchives> archives) : archives_(std::move(archives)) {}

std::optional<BookPage> BookPageReader::Read(const QUrl& address) const {
    QString path;
    std::optional<QByteArray> data;
    try {
        if (address.scheme() == QLatin1String(QtHelpReader::kScheme)) {
            data = readQtHelp(address, &path);
        } else if (address.scheme() == QLatin1String(ChmReader::kScheme)) {
            data = readChm(address, &path);
        }
    } catch (const EBookError&) {
        return std::nullopt;  // a file that has gone or changed since it was listed
    }
    if (!data) return std::nullopt;
    return BookPage{*data, MimeTypeOf(path, *data)};
}

std::optional<QByteArray> BookPageReader::readQtHelp(const QUrl& address, QString* path) const {
    const std::optional<std::string> file = archives_->QtHelpFile(address.host().toStdString());
    const std::optional<QString> inner = innerPath(address);
    if (!file || !inner) return std::nullopt;
    // The first step is the file's virtual folder.
    const qsizetype slash = inner->indexOf(u'/');
    if (slash <= 0) return std::nullopt;
    const QString folder = inner->left(slash);
    *path = inner->mid(slash + 1);
    const QString name = path->section(u'#', 0, 0).section(u'?', 0, 0);

    BookDatabase book(*file, "Qt help");
    QSqlQuery query(book.database());
    query.prepare(QStringLiteral(
        "SELECT FileDataTable.Data FROM FileDataTable, FileNameTable, FolderTable "
        "WHERE FileDataTable.Id = FileNameTable.FileId AND FileNameTable.FolderId = FolderTable.Id "
        "AND FolderTable.Name = ? AND (FileNameTable.Name = ? OR FileNameTable.Name = ?)"));
    query.addBindValue(folder);
    query.addBindValue(name);
    query.addBindValue(QStringLiteral("./") + name);
    if (!query.exec() || !query.next()) return std::nullopt;
    std::optional<QByteArray> data = uncompress(query.value(0).toByteArray());
    query.finish();
    return data;
}

std::optional<QByteArray> BookPageReader::readChm(const QUrl& address, QString* path) const {
    const std::optional<std::string> file = archives_->ChmFile(address.host().toStdString());
    const std::optional<QString> inner = innerPath(address);
    if (!file || !inner) return std::nullopt;
    *path = inner->section(u'#', 0, 0).section(u'?', 0, 0);
    // The archive's own records (#SYSTEM, $WWKeywordLinks, ::DataSpace) are
    // not pages.
    if (path->isEmpty() || path->endsWith(u'/') || path->startsWith(u'#') || path->startsWith(u'$') ||
        path->contains(QLatin1String("::")))
        return std::nullopt;
    const ChmArchive archive(*file);
    const std::optional<std::string> bytes = archive.Read("/" + path->toStdString(), kMaxPageBytes);
    if (!bytes) return std::nullopt;
    return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

QByteArray BookPageReader::MimeTypeOf(const QString& path, const QByteArray& data) {
    const QMimeDatabase mimes;
    QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isDefault()) type = mimes.mimeTypeForFileNameAndData(path, data);
    // A page with an unknown name is shown as a page rather than saved.
    if (type.isDefault()) return QByteArrayLiteral("text/html");
    return type.name().toLatin1();
}

}  // namespace morvex
