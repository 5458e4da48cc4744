#include "DesignFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPixmap>
#include <iterator>
#include <cmath>

namespace morvex {

QFont DesignFont() {
    const QStringList installed = QFontDatabase::families();
    // The same font under its Japanese and its English name, then the
    // nearest free ones.
    const QString candidates[] = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                  QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};
    QString family = candidates[3];
    for (const QString& candidate : candidates) {
        if (installed.contains(candidate, Qt::CaseInsensitive)) {
            family = candidate;
            break;
        }
    }
    QFont font(family, 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

double DesignScale(const QFont& font) {
    const int height = QFontMetrics(font).height();
    return height > 0 ? height / 12.0 : 1.0;
}

int Design::operator()(int designed) const {
    return int(std::lround(designed * scale_));
}

QRect Design::rect(int left, int top, int width, int height) const {
    return QRect((*this)(left), (*this)(top), (*this)(width), (*this)(height));
}

QSize Design::size(int width, int height) const {
    return QSize((*this)(width), (*this)(height));
}

QIcon PictureIcon(const QString& name, int side) {
    // Sizes drawn at build time (src/ui/CMakeLists.txt).
    static constexpr int kDrawn[] = {16, 24, 32, 48, 64, 128};
    QIcon icon;
    const auto addPicture = [&](qreal ratio) {
        const int wanted = int(std::ceil(side * ratio));
        int drawn = kDrawn[std::size(kDrawn) - 1];
        for (const int size : kDrawn) {
            if (size >= wanted) {
                drawn = size;
                break;
            }
        }
        // Named as PNG: the reader goes to its own PNG code instead of
        // asking every image plugin whether the file is theirs.
        QPixmap picture(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(drawn), "PNG");
        if (drawn != wanted)
            picture = picture.scaled(wanted, wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        icon.addPixmap(picture);
    };
    addPicture(1);
    const qreal screenRatio = qGuiApp->devicePixelRatio();
    if (!qFuzzyCompare(screenRatio, qreal(1))) addPicture(screenRatio);
    return icon;
}

}  // namespace morvex
