#include "BookPage.h"

#include <QMimeDatabase>
#include <string>

#include "BookPaths.h"

namespace morvex {
namespace {

// Whether a decoded path is still what it was resolved as: no empty, "." or
// ".." step, and no "\\" or NUL (a NUL would end a name early where it is
// handed to C).
bool plainSteps(const QString& path) {
    if (path.contains(u'\\') || path.contains(QChar(0))) return false;
    for (const QStringView step : QStringView(path).split(u'/')) {
        if (step.isEmpty() || step == u"." || step == u"..") return false;
    }
    return true;
}

}  // namespace

std::optional<QString> BookInnerPath(const QUrl& address) {
    // Resolved while still encoded: a "?" or "#" there is part of a name.
    // Addresses with a host have paths that start with "/"; those without
    // one (a scheme of paths) are taken from their top all the same.
    QByteArray encoded = address.path(QUrl::FullyEncoded).toLatin1();
    if (!encoded.startsWith('/')) encoded.prepend('/');
    const std::optional<std::string> inner =
        ResolveBookLink(std::string_view(encoded.constData(), std::size_t(encoded.size())), "/");
    if (!inner || inner->empty()) return std::nullopt;
    QString path = QUrl::fromPercentEncoding(QByteArray::fromStdString(*inner));
    if (!plainSteps(path)) return std::nullopt;
    return path;
}

QByteArray BookMimeTypeOf(const QString& path, const QByteArray& data) {
    const QMimeDatabase mimes;
    QMimeType type = mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isDefault()) type = mimes.mimeTypeForFileNameAndData(path, data);
    if (type.isDefault()) return QByteArrayLiteral("text/html");
    return type.name().toLatin1();
}

}  // namespace morvex
