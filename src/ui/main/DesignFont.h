#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

namespace morvex {

// The window's font: "ＭＳ Ｐゴシック" at 9 points where the system has it,
// else the closest Japanese proportional gothic at hand.
QFont DesignFont();

// The window's layout was designed for a font whose text measures 12 pixels
// high; on a system where the font measures otherwise, every designed position
// and size grows or shrinks by that ratio.
double DesignScale(const QFont& font);

// Designed pixels at the running scale.
class Design {
public:
    explicit Design(double scale) : scale_(scale) {}
    double scale() const { return scale_; }
    int operator()(int designed) const;
    QRect rect(int left, int top, int width, int height) const;
    QSize size(int width, int height) const;

private:
    double scale_;
};

// One of the program's pictures by name (resources/icons/NAME.svg, drawn at
// build time), `side` pixels square, sharp on the screen's pixel ratio as
// well; an empty icon for a name that is none of them.
QIcon PictureIcon(const QString& name, int side);

}  // namespace morvex
