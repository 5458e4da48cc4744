#include "LocalContentPolicy.h"

#include <QFileInfo>
#include <QStringList>

#include "LocalFileScheme.h"

namespace morvex {

namespace {

using Info = QWebEngineUrlRequestInfo;

bool HasExtension(const QUrl& address, const QStringList& extensions) {
    const QString suffix = QFileInfo(address.path()).suffix();
    return extensions.contains(suffix, Qt::CaseInsensitive);
}

const QStringList& Pictures() {
    static const QStringList extensions = {"png", "jpg",  "jpeg", "gif", "svg", "svgz",
                                           "webp", "bmp", "ico",  "avif", "apng", "cur"};
    return extensions;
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
        case Info::ResourceTypeWorker:
        case Info::ResourceTypeSharedWorker:
        case Info::ResourceTypeServiceWorker:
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
            return false;  // fetch, XMLHttpRequest, beacons, prefetches
    }
}

}  // namespace

LocalContentPolicy::LocalContentPolicy(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

bool LocalContentPolicy::Refuses(const QUrl& initiator, const QUrl& address, int type) {
    if (!LocalFileScheme::IsInternal(initiator)) return false;
    if (type == Info::ResourceTypeMainFrame) return false;
    if (LocalFileScheme::IsInternal(address)) return !FitsItsUse(address, type);
    // What lives inside the page itself.
    const QString scheme = address.scheme();
    return scheme != QLatin1String("data") && scheme != QLatin1String("blob");
}

void LocalContentPolicy::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (Refuses(info.initiator(), info.requestUrl(), info.resourceType())) info.block(true);
}

}  // namespace morvex
