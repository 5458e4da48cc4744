#include "BookSchemeHandler.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "DeclaredShadowRoots.h"
#include "LocalContentPolicy.h"

namespace morvex {

BookSchemeHandler::BookSchemeHandler(const EngineSetup& setup, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), read_(setup.readBookFile), schemes_(BookSchemeNames(setup)) {
    pool_.setMaxThreadCount(2);
}

BookSchemeHandler::~BookSchemeHandler() {
    pool_.waitForDone();
}

void BookSchemeHandler::RegisterSchemes(const QList<QByteArray>& schemes, const QList<QByteArray>& pathSchemes) {
    for (const QByteArray& name : schemes) {
        if (!QWebEngineUrlScheme::schemeByName(name).name().isEmpty()) continue;
        QWebEngineUrlScheme scheme(name);
        // A host (the namespace, or the CHM file's key) gives each book an
        // origin of its own and lets relative links resolve as on the web.
        // A scheme of paths (man:printf(3)) names its page by the path alone;
        // its pages share one opaque origin.
        scheme.setSyntax(pathSchemes.contains(name) ? QWebEngineUrlScheme::Syntax::Path
                                                    : QWebEngineUrlScheme::Syntax::Host);
        // Secure, as file: is: a book page is no less trusted than a local one
        // and may use what a secure context may. Deliberately not a local
        // scheme and not allowed local access: a page of a downloaded book
        // would then read any file: address, as the engine lets local
        // schemes. No CORS either, so fetch() and XMLHttpRequest reach
        // nothing of the scheme; LocalContentPolicy keeps a book page to its
        // own book's files and off the network.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

void BookSchemeHandler::InstallOn(QWebEngineProfile* profile, const EngineSetup& setup) {
    if (!setup.readBookFile) return;
    BookSchemeHandler* handler = nullptr;
    for (const QByteArray& name : setup.bookSchemes) {
        if (profile->urlSchemeHandler(name) != nullptr) continue;
        if (!handler) handler = new BookSchemeHandler(setup, profile);
        profile->installUrlSchemeHandler(name, handler);
    }
}

QStringList BookSchemeNames(const EngineSetup& setup) {
    QStringList names;
    for (const QByteArray& name : setup.bookSchemes) names.append(QString::fromLatin1(name));
    return names;
}

void BookSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    // The program's own navigations come without an initiator; a web page
    // gets nothing of a book (LocalContentPolicy decides between the pages
    // of the machine).
    const QUrl initiator = job->initiator();
    if (!initiator.isEmpty() && initiator.toString() != QLatin1String("null") &&
        !LocalContentPolicy::IsConfined(initiator, schemes_)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl address = job->requestUrl();
    QPointer<QWebEngineUrlRequestJob> pending(job);
    pool_.start([this, read = read_, address, pending] {
        std::optional<ServedFile> file = read(address);
        if (file && file->mimeType.startsWith("text/html")) file->data = WithoutDeclaredShadowRoots(file->data);
        // Back on the window's thread; the job may have been dropped meanwhile
        // (the page was left), and then there is nobody to answer.
        QMetaObject::invokeMethod(
            this,
            [pending, file = std::move(file)] {
                if (!pending) return;
                if (!file) {
                    pending->fail(QWebEngineUrlRequestJob::UrlNotFound);
                    return;
                }
                auto* buffer = new QBuffer(pending.data());
                buffer->setData(file->data);
                buffer->open(QIODevice::ReadOnly);
                pending->reply(file->mimeType, buffer);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace morvex
