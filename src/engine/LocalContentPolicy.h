#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace morvex {

// What a local page (one shown through LocalFileScheme) may load besides new
// pages in its main frame:
// - nothing from the network: file: pages never could, and a downloaded
//   documentation set calling home would tell who reads what;
// - of local files, only what its kind of reference can be: style sheets
//   (.css), scripts (.js, .mjs), pictures, fonts and media by their file
//   extensions, and any file in a frame (which the page cannot look into).
//   The engine takes what it loads under a custom scheme as the page's own,
//   so a script could otherwise load any file as a "script" and learn from
//   the error it raises, or as a style sheet and read the rules.
// Requests for data of their own (fetch, XMLHttpRequest, beacons) are refused.
class LocalContentPolicy : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit LocalContentPolicy(QObject* parent);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Whether a request for `address` made by a document of `initiator`, for
    // a resource of `type` (QWebEngineUrlRequestInfo::ResourceType), is refused.
    static bool Refuses(const QUrl& initiator, const QUrl& address, int type);
};

}  // namespace morvex
