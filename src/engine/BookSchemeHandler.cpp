#include "BookSchemeHandler.h"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace morvex {

BookSchemeHandler::BookSchemeHandler(const EngineSetup& setup, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), read_(setup.readBookFile) {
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
        // A scheme of paths (man:printf(3)) names its page by the path alone.
        scheme.setSyntax(pathSchemes.contains(name) ? QWebEngineUrlScheme::Syntax::Path
                                                    : QWebEngineUrlScheme::Syntax::Host);
        // Local: no web page can reach a book's pages; the pages themselves
        // may load their pictures and style sheets, which are local too.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                        QWebEngineUrlScheme::LocalAccessAllowed);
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

void BookSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl address = job->requestUrl();
    QPointer<QWebEngineUrlRequestJob> pending(job);
    pool_.start([this, read = read_, address, pending] {
        std::optional<ServedFile> file = read(address);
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
