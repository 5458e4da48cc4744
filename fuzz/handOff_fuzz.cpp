// An address of any contents, asked to be handed to the desktop by any of its
// askers (DecideHandOff): the open-outside button, a page, the context menu.
//
// The input's first byte chooses the asker and how the address is read: as
// an encoded address (QUrl::fromEncoded, tolerant), as text the way a page's
// link arrives (QUrl from a string), or as the user's input (fromUserInput).
// The rest is the address.
//
// Checked, whatever the address:
// - an address handed out is http: or https: with a host, mailto: with an
//   address, or file: without a host and only from the open-outside button;
//   never longer than the limit;
// - the address handed out, read again from its encoded form, is decided the
//   same way: what the desktop gets is what was decided on;
// - a refusal has its reason, one line and short; an allowed address none;
// - the same address gets the same answer.

#include <QUrl>
#include <cstddef>
#include <cstdint>

#include "ExternalHandOff.h"
#include "FuzzSupport.h"

using morvex::DecideHandOff;
using morvex::HandOffDecision;
using morvex::HandOffOrigin;

namespace {

QUrl AddressOf(unsigned how, const QByteArray& bytes) {
    switch (how) {
        case 0:
            return QUrl::fromEncoded(bytes, QUrl::TolerantMode);
        case 1:
            return QUrl(QString::fromUtf8(bytes));
        default:
            return QUrl::fromUserInput(QString::fromUtf8(bytes));
    }
}

void CheckAllowed(const QUrl& address, HandOffOrigin origin) {
    const QString scheme = address.scheme();
    FUZZ_CHECK(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "file");
    if (scheme == "http" || scheme == "https") FUZZ_CHECK(!address.host().isEmpty());
    if (scheme == "mailto") FUZZ_CHECK(!address.path().isEmpty());
    if (scheme == "file") {
        FUZZ_CHECK(origin == HandOffOrigin::OpenOutsideButton);
        FUZZ_CHECK(address.host().isEmpty());
    }
    FUZZ_CHECK(address.toEncoded().size() <= morvex::kMaxHandOffAddressBytes);
    // What QDesktopServices hands on is the encoded address; read back, it is
    // still an address of the same kind.
    const QUrl again = QUrl::fromEncoded(address.toEncoded(), QUrl::StrictMode);
    FUZZ_CHECK(again.scheme() == scheme);
    FUZZ_CHECK(DecideHandOff(again, origin).allowed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned how = data[0] % 3;
    const auto origin = static_cast<HandOffOrigin>((data[0] / 3) % 3);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QUrl address = AddressOf(how, bytes);

    const HandOffDecision decision = DecideHandOff(address, origin);
    const HandOffDecision again = DecideHandOff(address, origin);
    FUZZ_CHECK(decision.allowed == again.allowed && decision.reason == again.reason);
    if (decision.allowed) {
        FUZZ_CHECK(decision.reason.isEmpty());
        CheckAllowed(address, origin);
    } else {
        FUZZ_CHECK(!decision.reason.isEmpty());
        FUZZ_CHECK(!decision.reason.contains(u'\n') && !decision.reason.contains(u'\r'));
        FUZZ_CHECK(decision.reason.size() < 300);
    }
    return 0;
}
