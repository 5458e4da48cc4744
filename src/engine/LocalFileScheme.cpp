#include "LocalFileScheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <memory>

#include "DeclaredShadowRoots.h"

namespace morvex {

namespace {

// Opens a regular file without blocking: a FIFO or a device named by a page
// must not stop the window, which serves the scheme. -1 when it is not one.
int OpenRegularFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The types of what documentation is made of, for a machine whose shared
// MIME database is missing (some containers, Nix, Flatpak set-ups): the
// engine shows nothing typed application/octet-stream, so without these not
// a single local page would show.
QByteArray BuiltInMimeType(const QString& path) {
    static const QHash<QString, QByteArray> types = {
        {"html", "text/html"},       {"htm", "text/html"},      {"xhtml", "application/xhtml+xml"},
        {"css", "text/css"},         {"js", "text/javascript"}, {"mjs", "text/javascript"},
        {"svg", "image/svg+xml"},    {"png", "image/png"},      {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},      {"webp", "image/webp"},
        {"woff", "font/woff"},       {"woff2", "font/woff2"},   {"ttf", "font/ttf"},
        {"json", "application/json"}, {"txt", "text/plain"},
    };
    return types.value(QFileInfo(path).suffix().toLower());
}

}  // namespace

QByteArray LocalFileScheme::MimeTypeOf(const QString& path, QIODevice* contents) {
    static const QMimeDatabase mimeTypes;
    QMimeType type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault()) return type.name().toUtf8();
    const QByteArray builtIn = BuiltInMimeType(path);
    if (!builtIn.isEmpty()) return builtIn;
    type = mimeTypes.mimeTypeForFileNameAndData(path, contents->peek(4096));
    return type.name().toUtf8();
}

LocalFileScheme::LocalFileScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

const QByteArray& LocalFileScheme::name() {
    static const QByteArray scheme = QByteArrayLiteral("morvex-local");
    return scheme;
}

bool LocalFileScheme::Register() {
    if (QWebEngineUrlScheme::schemeByName(name()).name() == name()) return true;
    QWebEngineUrlScheme scheme(name());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // As file: pages are: a secure context. Not a "local" scheme: the engine
    // would then refuse the pages' requests for their own files again.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    return QWebEngineUrlScheme::schemeByName(name()).name() == name();
}

void LocalFileScheme::InstallOn(QWebEngineProfile* profile) {
    if (profile->urlSchemeHandler(name())) return;
    // Owned by the profile, which every page of it outlives.
    profile->installUrlSchemeHandler(name(), new LocalFileScheme(profile));
}

QString LocalFileScheme::HostFor(const QString& path) {
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32));
}

bool LocalFileScheme::IsInternal(const QUrl& address) {
    return address.scheme() == QLatin1String(name());
}

QUrl LocalFileScheme::ToEngine(const QUrl& address) {
    if (!address.isLocalFile() || !address.host().isEmpty()) return address;
    QUrl internal = address;
    internal.setScheme(QString::fromLatin1(name()));
    internal.setHost(HostFor(address.path(QUrl::FullyDecoded)));
    return internal;
}

QUrl LocalFileScheme::FromEngine(const QUrl& address) {
    if (!IsInternal(address)) return address;
    QUrl file = address;
    file.setScheme(QStringLiteral("file"));
    file.setHost(QString());
    return file;
}

void LocalFileScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    // The program's own navigations come without an initiator; everything
    // else must come from a page of this scheme.
    const QUrl initiator = job->initiator();
    if (!initiator.isEmpty() && !IsInternal(initiator)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl address = job->requestUrl();
    const QString path = address.path(QUrl::FullyDecoded);
    const QString host = HostFor(path);
    if (address.host() != host) {
        // A relative address resolved against another file's origin.
        QUrl own = address;
        own.setHost(host);
        job->redirect(own);
        return;
    }
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* file = new QFile(job);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    const QByteArray type = MimeTypeOf(path, file);
    if (!type.startsWith("text/html")) {
        job->reply(type, file);
        return;
    }
    // A page is read whole, on a worker, to leave its declared shadow roots
    // undeclared before the engine parses it.
    file->setParent(nullptr);
    file->moveToThread(nullptr);
    QPointer<QWebEngineUrlRequestJob> pending(job);
    pool_.start([this, pending, file, type] {
        const std::unique_ptr<QFile> owned(file);
        QByteArray page = WithoutDeclaredShadowRoots(owned->readAll());
        QMetaObject::invokeMethod(
            this,
            [pending, page = std::move(page), type] {
                if (!pending) return;
                auto* buffer = new QBuffer(pending.data());
                buffer->setData(page);
                buffer->open(QIODevice::ReadOnly);
                pending->reply(type, buffer);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace morvex
