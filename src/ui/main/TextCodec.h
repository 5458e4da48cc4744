#pragma once

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

namespace morvex {

// Text from site list files is bytes in whatever encoding the file was saved
// in. Bytes that are valid UTF-8 are taken as UTF-8, anything else as
// Shift-JIS (code page 932), so that a site list saved either way looks the same.
QString DecodeBytes(std::string_view bytes);

// The text in Shift-JIS (code page 932), as such a site list holds it; empty
// when some character has no Shift-JIS form.
std::string ShiftJisBytes(const QString& text);

// A label for the screen: the start of the text, decoded as DecodeBytes
// would, cut after about `maxBytes` bytes at a character's boundary and ended
// with "…". Laying out a label of ten megabytes takes seconds on every
// repaint; nobody reads past the first few thousand characters anyway.
QString DecodeLabel(std::string_view bytes, std::size_t maxBytes = 4096);

// The address a site list gives, as the browser takes it: an address with a
// scheme passes unchanged; one without is a local file under `programDir`
// (which ends in "/"), so that a site's relative paths find its bundled pages.
// An empty address stays empty.
QUrl AddressToUrl(std::string_view address, const QString& programDir);

// An address as the address box and the status bar show it.
QString UrlToDisplay(const QUrl& url);

}  // namespace morvex
