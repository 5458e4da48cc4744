/*
 * Blocks what documents of internal addresses request from outside, interceptRequest leaving the
 * decision to the static Refuses.
 */
#include "LocalContentPolicy.h"

#include "LocalFileScheme.h"

namespace morvex {

LocalContentPolicy::LocalContentPolicy(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

bool LocalContentPolicy::Refuses(const QUrl& initiator, const QUrl& address, int resourceType) {
    if (!LocalFileScheme::IsInternal(initiator)) return false;
    // Main-frame navigation passes whatever its address, so a link on a local page can still lead
    // to the web.
    if (resourceType == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return false;
    // The page's own files, and what lives inside the page itself.
    const QString scheme = address.scheme();
    return !LocalFileScheme::IsInternal(address) && scheme != QLatin1String("data") &&
           scheme != QLatin1String("blob");
}

void LocalContentPolicy::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (Refuses(info.initiator(), info.requestUrl(), info.resourceType())) info.block(true);
}

}  // namespace morvex
