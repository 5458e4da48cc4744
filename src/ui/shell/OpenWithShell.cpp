#include "OpenWithShell.h"

#include <QDesktopServices>
#include <QUrl>

namespace morvex {

void OpenWithShell(const QString& address) {
    // fromUserInput keeps a full address as it is and makes a local path a
    // file: address; what it cannot make absolute is not an address to open.
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid() || url.isRelative()) return;
    QDesktopServices::openUrl(url);
}

}  // namespace morvex
