#include "ExternalHandOff.h"

namespace morvex {

namespace {

HandOffDecision Refused(const QString& reason) {
    return HandOffDecision{false, reason};
}

// The address as the reason names it: short, and without control characters
// that could break the status bar's line.
QString Shown(const QUrl& address) {
    QString text = address.toDisplayString();
    if (text.size() > 120) text = text.left(120) + QStringLiteral("…");
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QChar(u'?');
    }
    return text;
}

// A made-up scheme can be as long as the address itself.
QString ShownScheme(const QString& scheme) {
    return scheme.size() > 32 ? scheme.left(32) + QStringLiteral("…") : scheme;
}

}  // namespace

HandOffDecision DecideHandOff(const QUrl& address, HandOffOrigin origin) {
    if (address.isEmpty() || !address.isValid() || address.isRelative())
        return Refused(QStringLiteral("開けるアドレスではありません: %1").arg(Shown(address)));
    if (address.toEncoded().size() > kMaxHandOffAddressBytes)
        return Refused(QStringLiteral("長すぎるアドレスは外のプログラムに渡しません"));
    // QUrl folds the scheme to lower case.
    const QString scheme = address.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (address.host().isEmpty())
            return Refused(QStringLiteral("ホストのない Web アドレスは開けません: %1").arg(Shown(address)));
        return HandOffDecision{true, {}};
    }
    if (scheme == QLatin1String("mailto")) {
        if (address.path().isEmpty())
            return Refused(QStringLiteral("宛先のない mailto: アドレスは開けません"));
        return HandOffDecision{true, {}};
    }
    if (scheme == QLatin1String("file")) {
        if (origin == HandOffOrigin::OpenOutsideButton && address.host().isEmpty() && !address.path().isEmpty())
            return HandOffDecision{true, {}};
        return Refused(QStringLiteral("ページからローカルファイルを外のプログラムで開くことはできません: %1")
                           .arg(Shown(address)));
    }
    return Refused(QStringLiteral("%1: のアドレスは外のプログラムに渡しません (渡すのは http:、https:、mailto: だけです): %2")
                       .arg(ShownScheme(scheme), Shown(address)));
}

}  // namespace morvex
