#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace morvex {

// What a local page (one shown through LocalFileScheme) may ask the network
// for: nothing but a new page in the main frame. Local pages have never
// reached the network with their own requests (file: pages could not), and a
// downloaded documentation set calling home would tell who reads what.
class LocalContentPolicy : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit LocalContentPolicy(QObject* parent);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Whether a request for `address` made by a document of `initiator`, for
    // a resource of `type`, is refused.
    static bool Refuses(const QUrl& initiator, const QUrl& address, int resourceType);
};

}  // namespace morvex
