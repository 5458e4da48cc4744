#include "BookSchemeHandler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <optional>

#include "BookPageReader.h"
#include "ChmReader.h"
#include "QtHelpReader.h"

namespace morvex {
namespace {

QByteArray schemeName(const char* name) {
    return QByteArray(name);
}

const QByteArray kSchemes[] = {schemeName(QtHelpReader::kScheme), schemeName(ChmReader::kScheme)};

}  // namespace

BookSchemeHandler::BookSchemeHandler(std::shared_ptr<const BookPageReader> reader, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), reader_(std::move(reader)) {
    pool_.setMaxThreadCount(2);
}

BookSchemeHandler::~BookSchemeHandler() {
    pool_.waitForDone();
}

void BookSchemeHandler::RegisterSchemes() {
    for (const QByteArray& name : kSchemes) {
        if (!QWebEngineUrlScheme::schemeByName(name).name().isEmpty()) continue;
        QWebEngineUrlScheme scheme(name);
        // A host (the namespace, or the CHM file's key) gives each book an
        // origin of its own and lets relative links resolve as on the web.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Local: no web page can reach a book's pages; the pages themselves
        // may load their pictures and style sheets, which are local too.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                        QWebEngineUrlScheme::LocalAccessAllowed);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

void BookSchemeHandler::InstallOn(QWebEngineProfile* profile) {
    for (const QByteArray& name : kSchemes) {
        if (profile->urlSchemeHandler(name) == nullptr) profile->installUrlSchemeHandler(name, this);
    }
}

BookSchemeHandler* BookSchemeHandler::OfApplication() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return nullptr;
    return application->findChild<BookSchemeHandler*>(QString(), Qt::FindDirectChildrenOnly);
}

void BookSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl address = job->requestUrl();
    QPointer<QWebEngineUrlRequestJob> pending(job);
    std::shared_ptr<const BookPageReader> reader = reader_;
    pool_.start([this, reader, address, pending] {
        std::optional<BookPage> page = reader->Read(address);
        // Back on the window's thread; the job may have been dropped meanwhile
        // (the page was left), and then there is nobody to answer.
        QMetaObject::invokeMethod(
            this,
            [pending, page = std::move(page)] {
                if (!pending) return;
                if (!page) {
                    pending->fail(QWebEngineUrlRequestJob::UrlNotFound);
                    return;
                }
                auto* buffer = new QBuffer(pending.data());
                buffer->setData(page->data);
                buffer->open(QIODevice::ReadOnly);
                pending->reply(page->mimeType, buffer);
            },
            Qt::QueuedConnection);
    });
}

void InstallBookSchemes(QWebEngineProfile* profile) {
    if (BookSchemeHandler* handler = BookSchemeHandler::OfApplication()) handler->InstallOn(profile);
}

}  // namespace morvex
