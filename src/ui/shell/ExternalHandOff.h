#pragma once

#include <QString>
#include <QUrl>

namespace morvex {

// Who asks for an address to be opened outside the viewer.
enum class HandOffOrigin {
    // The toolbar's open-outside button, for the page shown.
    OpenOutsideButton,
    // A page: a request for a new window, a link of a scheme the engine does
    // not show, a web link in a local or book page.
    Page,
    // The context menu's "open the link in the default browser".
    ContextMenuLink,
};

struct HandOffDecision {
    bool allowed = false;
    // Why it was refused, in Japanese, for status panel 1; empty when allowed.
    QString reason;
};

// Whether `address` may be handed to the desktop's default handler. The
// desktop has a handler for nearly any scheme (smb:, ssh:, a made-up one that
// some program registered), and one click on a hostile page must not start
// them; so only what a documentation viewer hands out goes: http: and https:
// addresses with a host, mailto:, and file: only from the open-outside button
// (the local page shown, at the user's own asking). Everything else is refused
// with its reason. Pure: the same answer for the same address, whatever the
// machine has installed.
HandOffDecision DecideHandOff(const QUrl& address, HandOffOrigin origin);

// The longest address handed out, encoded: an address no longer carries a
// page's worth of data to another program.
inline constexpr qsizetype kMaxHandOffAddressBytes = 8192;

}  // namespace morvex
