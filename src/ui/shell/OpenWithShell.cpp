#include "OpenWithShell.h"

#include <QDesktopServices>
#include <QUrl>

namespace morvex {

QString OpenWithShell(const QString& address, HandOffOrigin origin) {
    // fromUserInput keeps a full address as it is and makes a local path a
    // file: address; what it cannot make absolute is not an address to open.
    const QUrl url = QUrl::fromUserInput(address);
    const HandOffDecision decision = DecideHandOff(url, origin);
    if (!decision.allowed) return decision.reason;
    QDesktopServices::openUrl(url);
    return {};
}

}  // namespace morvex
