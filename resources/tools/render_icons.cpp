// Renders the window's SVG pictures into PNG files at build time, so that the
// program draws its toolbar with Qt's own PNG reader and is not linked with
// Qt SVG: mapping and relocating that library (and its renderer's first use)
// cost the start-up time before the first paint for seven small pictures.
//
// Usage: render_icons OUTPUT_FOLDER SIZE[,SIZE...] FILE.svg...
// writes OUTPUT_FOLDER/NAME-SIZE.png for every file and size.
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SIZE[,SIZE...] FILE.svg...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QStringList sizes = QString::fromLatin1(argv[2]).split(u',');
    for (int i = 3; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "%s: not a picture this renderer can read\n", argv[i]);
            return 1;
        }
        for (const QString& size : sizes) {
            const int side = size.toInt();
            if (side <= 0) {
                std::fprintf(stderr, "bad size: %s\n", qPrintable(size));
                return 2;
            }
            QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.end();
            const QString out = QStringLiteral("%1/%2-%3.png").arg(folder, QFileInfo(file).completeBaseName(), size);
            if (!picture.save(out, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
                return 1;
            }
        }
    }
    return 0;
}
