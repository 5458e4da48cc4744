#include "TextCodec.h"

#include <QStringDecoder>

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
