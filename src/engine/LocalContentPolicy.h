#pragma once

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;

namespace morvex {

// What a page may load. Pages of local files (LocalFileScheme) and pages
// inside book files (BookSchemeHandler's schemes) are confined: they come
// from a file the user downloaded, not from a site that answers for them, so
// what they read must stay on the machine and they must not read what is not
// theirs.
//
// A confined page loads, besides what lives inside it (data:, blob:, about:):
// - a book page: only its own book's files (same scheme and host), never a
//   worker, whose requests would leave the page's watch;
// - a local page: local files of its site's folder only, when it lies in
//   it (the folder of the site's base address or its book's, which the
//   window names with setLocalRoot; a local page of no site, one the user
//   typed in, keeps the files it names), and only as what their kind of
//   reference can be:
//   style sheets (.css), scripts (.js, .mjs), pictures, fonts and media by
//   their file extensions, and any file in a frame (which the page cannot
//   look into). The engine takes what it loads under a custom scheme as the
//   page's own, so a script could otherwise load any file as a "script" and
//   learn from the error it raises, or as a style sheet and read the rules.
// Nothing from the network, nothing of file:, nothing of another book: no
// fetch, XMLHttpRequest, WebSocket, EventSource, beacon, picture or script
// from a web address, and no navigation of a frame out of the machine. A
// web link the user clicks in a confined page is handed to the desktop's
// browser by BrowserPage, not loaded here.
//
// A web page (any other origin) gets nothing local and nothing of a book.
// The program's own navigations (no initiator) go everywhere.
class LocalContentPolicy : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // Installed on a page, `page` tells which page a request without an
    // initiator comes from (an opaque origin, as pages of a scheme without a
    // host have); on the profile it is nullptr, and the folders of local
    // files are left to the page's policy.
    LocalContentPolicy(const QStringList& bookSchemes, QWebEnginePage* page, QObject* parent);

    // The folder of the site shown (its base address's, or its book's): what
    // a local page in it may load from. Empty: none known.
    void setLocalRoot(const QString& folder) { localRoot_ = folder; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    struct Request {
        QUrl initiator;  // the document that asks; empty or "null" for none
        QUrl page;       // the address of the page the request is made for, if known
        QUrl address;    // what it asks for
        int type;        // QWebEngineUrlRequestInfo::ResourceType
    };
    // Whether `request` is refused, with `bookSchemes` the schemes of pages
    // inside book files.
    // `localRoot` is the site's folder, nullptr to leave folders unchecked.
    static bool Refuses(const Request& request, const QStringList& bookSchemes, const QString* localRoot);
    // The folder a local page at `pagePath` loads from: `localRoot` when the
    // page lies in it, else none (empty).
    static QString FolderOf(const QString& pagePath, const QString& localRoot);
    // Whether pages at `address` are confined (local or inside a book).
    static bool IsConfined(const QUrl& address, const QStringList& bookSchemes);

private:
    QStringList bookSchemes_;
    QPointer<QWebEnginePage> page_;
    QString localRoot_;
};

}  // namespace morvex
