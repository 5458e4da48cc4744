#include "TextCodec.h"

#include <QStringDecoder>
#include <algorithm>

namespace morvex {

QString DecodeBytes(std::string_view bytes) {
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError()) return text;
    // Code page 932 is what ICU calls Shift_JIS with the Windows extensions.
    QStringDecoder cp932("windows-31j", QStringDecoder::Flag::Stateless);
    if (!cp932.isValid()) return text;
    return cp932.decode(view);
}

std::string ShiftJisBytes(const QString& text) {
    QStringEncoder cp932("windows-31j", QStringEncoder::Flag::Stateless);
    if (!cp932.isValid()) return {};
    const QByteArray bytes = cp932.encode(text);
    if (cp932.hasError()) return {};
    // Characters without a form come out as a substitute without an error;
    // the round trip tells.
    QStringDecoder back("windows-31j", QStringDecoder::Flag::Stateless);
    if (back.decode(bytes) != text) return {};
    return bytes.toStdString();
}

QString DecodeLabel(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes) return DecodeBytes(bytes);
    std::size_t cut = maxBytes;
    // Back to the start of a UTF-8 character (continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
    const std::string_view head = bytes.substr(0, cut);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(head.data(), qsizetype(head.size())));
    if (utf8.hasError()) {
        // Shift-JIS: a lead byte cut from its second byte would end the label
        // in a stray mark, so a last byte that starts a pair goes.
        std::string_view sjis = bytes.substr(0, maxBytes);
        std::size_t i = 0;
        while (i < sjis.size()) {
            const auto c = static_cast<unsigned char>(sjis[i]);
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            if (lead && i + 1 == sjis.size()) break;
            i += lead ? 2 : 1;
        }
        text = DecodeBytes(sjis.substr(0, std::min(i, sjis.size())));
    }
    return text + QStringLiteral("…");
}

QUrl AddressToUrl(std::string_view address, const QString& programDir) {
    const QString text = DecodeBytes(address);
    if (text.isEmpty()) return QUrl();
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.scheme().isEmpty()) return url;
    // Resolved as a reference, so that "page.htm#part" keeps its fragment.
    return QUrl::fromLocalFile(programDir).resolved(url);
}

QString UrlToDisplay(const QUrl& url) {
    return url.toDisplayString();
}

}  // namespace morvex
