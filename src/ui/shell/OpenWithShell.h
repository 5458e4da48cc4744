#pragma once

#include <QString>

namespace morvex {

// Hands an address (a web address, a file: address or a local path) to the
// desktop's default handler for it, in practice the user's web browser. No
// command line is built and the address always reaches the handler with its
// scheme, so no address can act as a command or an option. Whether a handler
// could be started is not reported.
void OpenWithShell(const QString& address);

}  // namespace morvex
