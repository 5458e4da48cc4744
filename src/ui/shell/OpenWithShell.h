#pragma once

#include <QString>

#include "ExternalHandOff.h"

namespace morvex {

// Hands an address (a web address, a file: address or a local path) to the
// desktop's default handler for it, in practice the user's web browser, when
// DecideHandOff allows it for `origin`. No command line is built and the
// address always reaches the handler with its scheme, so no address can act
// as a command or an option. Returns why the address was refused (for status
// panel 1), empty when it was handed over; whether a handler could be started
// is not reported.
QString OpenWithShell(const QString& address, HandOffOrigin origin);

}  // namespace morvex
