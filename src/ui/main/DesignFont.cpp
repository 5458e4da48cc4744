#include "DesignFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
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

QIcon SvgIcon(const QString& resource, QSize size) {
    QSvgRenderer renderer(resource);
    QIcon icon;
    const auto addPicture = [&](qreal ratio) {
        QPixmap picture(size * ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        picture.setDevicePixelRatio(ratio);
        icon.addPixmap(picture);
    };
    addPicture(1);
    const qreal screenRatio = qGuiApp->devicePixelRatio();
    if (!qFuzzyCompare(screenRatio, qreal(1))) addPicture(screenRatio);
    return icon;
}

}  // namespace morvex
