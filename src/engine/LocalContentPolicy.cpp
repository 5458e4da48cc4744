#include "LocalContentPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>

#include "LocalFileScheme.h"

namespace morvex {

namespace {

using Info = QWebEngineUrlRequestInfo;

enum class Kind { Local, Book, Inner, Other };

Kind KindOf(const QUrl& address, const QStringList& bookSchemes) {
    const QString scheme = address.scheme();
    if (LocalFileScheme::IsInternal(address)) return Kind::Local;
    if (bookSchemes.contains(scheme)) return Kind::Book;
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about"))
        return Kind::Inner;
    return Kind::Other;
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

bool HasExtension(const QUrl& address, const QStringList& extensions) {
    const QString suffix = QFileInfo(address.path()).suffix();
    return extensions.contains(suffix, Qt::CaseInsensitive);
}

const QStringList& Pictures() {
    static const QStringList extensions = {"png", "jpg",  "jpeg", "gif", "svg", "svgz",
                                           "webp", "bmp", "ico",  "avif", "apng", "cur"};
    return extensions;
}

// Whether `path` lies in the folder `folder`, both clean and absolute. By
// the addresses' paths, not the files' real paths: books link their scripts
// to the system's shared copies (Debian's Python book to libjs-jquery), and
// what the files on disk are was the book's packager's choice.
bool Inside(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/")) return path.startsWith(u'/');
    return path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == u'/';
}

bool IsWorker(int type) {
    return type == Info::ResourceTypeWorker || type == Info::ResourceTypeSharedWorker ||
           type == Info::ResourceTypeServiceWorker;
}

// A local file requested by a local page: allowed when it is what it is asked as.
bool FitsItsUse(const QUrl& address, int type) {
    switch (type) {
        case Info::ResourceTypeSubFrame:
        case Info::ResourceTypeObject:
            return true;  // shown in its own origin, out of the page's reach
        case Info::ResourceTypeStylesheet:
            return HasExtension(address, {"css"});
        case Info::ResourceTypeScript:
            return HasExtension(address, {"js", "mjs"});
        case Info::ResourceTypeImage:
        case Info::ResourceTypeFavicon:
        case Info::ResourceTypeSubResource:
            return HasExtension(address, Pictures());
        case Info::ResourceTypeFontResource:
            return HasExtension(address, {"ttf", "otf", "woff", "woff2", "eot"});
        case Info::ResourceTypeMedia:
            return HasExtension(address, {"mp3", "ogg", "oga", "ogv", "opus", "mp4", "m4a", "m4v",
                                          "webm", "wav", "flac", "vtt"});
        default:
            return false;  // fetch, XMLHttpRequest, beacons, prefetches, workers
    }
}

// The document a request comes from. An opaque origin (a page of a scheme
// without a host, a sandboxed frame) names none; its requests other than a
// new page are the page's.
QUrl Requester(const LocalContentPolicy::Request& request) {
    const bool named = !request.initiator.isEmpty() && request.initiator.toString() != QLatin1String("null");
    if (named) return request.initiator;
    if (request.type == Info::ResourceTypeMainFrame) return {};  // the program's own navigation
    return request.page;
}

}  // namespace

LocalContentPolicy::LocalContentPolicy(const QStringList& bookSchemes, QWebEnginePage* page, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), bookSchemes_(bookSchemes), page_(page) {}

bool LocalContentPolicy::IsConfined(const QUrl& address, const QStringList& bookSchemes) {
    const Kind kind = KindOf(address, bookSchemes);
    return kind == Kind::Local || kind == Kind::Book;
}

QString LocalContentPolicy::FolderOf(const QString& pagePath, const QString& localRoot) {
    const QString page = QDir::cleanPath(pagePath);
    const QString root = QDir::cleanPath(localRoot);
    if (!localRoot.isEmpty() && Inside(page, root)) return root;
    return {};
}

bool LocalContentPolicy::Refuses(const Request& request, const QStringList& bookSchemes, const QString* localRoot) {
    const QUrl requester = Requester(request);
    if (requester.isEmpty()) return false;
    const Kind from = KindOf(requester, bookSchemes);
    const Kind to = KindOf(request.address, bookSchemes);
    if (from != Kind::Local && from != Kind::Book) {
        // A web page, or a page inside one: nothing of the machine's.
        return to == Kind::Local || to == Kind::Book;
    }
    if (to == Kind::Inner) return false;
    if (request.type == Info::ResourceTypeMainFrame) {
        // A page of the machine may lead to another (BrowserPage decides on
        // the link); a web address only by the user's click, which goes to
        // the desktop's browser and never through here.
        return to == Kind::Other;
    }
    if (from == Kind::Book) return to != Kind::Book || !SameOrigin(requester, request.address) || IsWorker(request.type);
    if (to != Kind::Local || !FitsItsUse(request.address, request.type)) return true;
    // An initiator names an origin, not a file: the folder is the page's,
    // whose frames are held to it as well.
    if (!localRoot || !LocalFileScheme::IsInternal(request.page)) return false;
    const QString folder = FolderOf(request.page.path(QUrl::FullyDecoded), *localRoot);
    return !folder.isEmpty() && !Inside(QDir::cleanPath(request.address.path(QUrl::FullyDecoded)), folder);
}

void LocalContentPolicy::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const Request request{info.initiator(), page_ ? page_->url() : QUrl(), info.requestUrl(),
                          int(info.resourceType())};
    if (Refuses(request, bookSchemes_, page_ ? &localRoot_ : nullptr)) info.block(true);
}

}  // namespace morvex
