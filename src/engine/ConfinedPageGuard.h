#pragma once

#include <QStringList>

class QWebEnginePage;

namespace morvex {

// Takes peer connections (WebRTC) out of every window a confined page (a
// book's page or a local page) can reach. Their sockets bypass the request
// interceptor, so without this a confined page could carry what it read to
// any TURN server. Web pages keep them.
void GuardConfinedPages(QWebEnginePage& page, const QStringList& bookSchemes);

}  // namespace morvex
