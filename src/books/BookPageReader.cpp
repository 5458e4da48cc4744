#include "BookPageReader.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include "BookDatabase.h"
#include "BookErrors.h"
#include "BookPaths.h"
#include "ChmArchive.h"
#include "ChmReader.h"
#include "QtHelpReader.h"

namespace morvex {
namespace {

// Whether a decoded path is still what it was resolved as: no empty, "." or
// ".." step, and no "\\" or NUL that decoding brought in (a NUL would end
// the name that chmlib is given early).
bool plainSteps(const QString& path) {
    if (path.contains(u'\\') || path.contains(QChar(0))) return false;
    for (const QStringView step : QStringView(path).split(u'/')) {
        if (step.isEmpty() || step == u"." || step == u"..") return false;
    }
    return true;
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

std::optional<QString> BookPageReader::InnerPath(const QUrl& address) {
    // Resolved while still encoded: a "?" or "#" there is part of a name.
    // The book's own addresses have a host, so their paths start with "/".
    const QByteArray encoded = address.path(QUrl::FullyEncoded).toLatin1();
    if (!encoded.startsWith('/')) return std::nullopt;
    const std::optional<std::string> inner =
        ResolveBookLink(std::string_view(encoded.constData(), std::size_t(encoded.size())), "/");
    if (!inner || inner->empty()) return std::nullopt;
    QString path = QUrl::fromPercentEncoding(QByteArray::fromStdString(*inner));
    if (!plainSteps(path)) return std::nullopt;
    return path;
}

std::optional<BookPageReader::QtHelpName> BookPageReader::QtHelpFileName(const QUrl& address) {
    const std::optional<QString> inner = InnerPath(address);
    if (!inner) return std::nullopt;
    const qsizetype slash = inner->indexOf(u'/');
    if (slash <= 0 || slash + 1 == inner->size()) return std::nullopt;
    return QtHelpName{inner->left(slash), inner->mid(slash + 1)};
}

std::optional<std::string> BookPageReader::ChmObjectName(const QUrl& address) {
    const std::optional<QString> inner = InnerPath(address);
    if (!inner) return std::nullopt;
    // The archive's own records are not pages.
    if (inner->startsWith(u'#') || inner->startsWith(u'$') || inner->contains(QLatin1String("::")))
        return std::nullopt;
    return "/" + inner->toStdString();
}

std::optional<QByteArray> BookPageReader::readQtHelp(const QUrl& address, QString* name) const {
    const std::optional<std::string> file = archives_->QtHelpFile(address.host().toStdString());
    const std::optional<QtHelpName> inner = QtHelpFileName(address);
    if (!file || !inner) return std::nullopt;
    *name = inner->name;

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
    std::optional<QByteArray> data = uncompress(query.value(0).toByteArray());
    query.finish();
    return data;
}

std::optional<QByteArray> BookPageReader::readChm(const QUrl& address, QString* name) const {
    const std::optional<std::string> file = archives_->ChmFile(address.host().toStdString());
    const std::optional<std::string> object = ChmObjectName(address);
    if (!file || !object) return std::nullopt;
    *name = QString::fromStdString(*object);
    const ChmArchive archive(*file);
    const std::optional<std::string> bytes = archive.Read(*object, kMaxPageBytes);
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
