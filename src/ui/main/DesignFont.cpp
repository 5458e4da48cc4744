#include "DesignFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cmath>

#include "WindowPictures.h"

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
    const QByteArray wantedName = name.toUtf8();
    QIcon icon;
    const auto addPicture = [&](qreal ratio) {
        const int wanted = int(std::ceil(side * ratio));
        // The smallest drawn at that size or above, else the largest.
        const PicturePixels* best = nullptr;
        for (std::size_t i = 0; i < kWindowPictureCount; ++i) {
            const PicturePixels& picture = kWindowPictures[i];
            if (wantedName != picture.name) continue;
            const bool bigEnough = picture.side >= wanted;
            if (!best || (bigEnough && (best->side < wanted || picture.side < best->side)) ||
                (!bigEnough && best->side < wanted && picture.side > best->side))
                best = &picture;
        }
        if (!best) return;
        // Over the pixels as they are, copied by the pixmap.
        const QImage image(reinterpret_cast<const uchar*>(best->pixels), best->side, best->side,
                           QImage::Format_ARGB32_Premultiplied);
        QPixmap pixmap = QPixmap::fromImage(
            best->side == wanted ? image : image.scaled(wanted, wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    };
    addPicture(1);
    const qreal screenRatio = qGuiApp->devicePixelRatio();
    if (!qFuzzyCompare(screenRatio, qreal(1))) addPicture(screenRatio);
    return icon;
}

}  // namespace morvex
