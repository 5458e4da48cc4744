// Renders the window's SVG pictures at build time into a C++ source of their
// pixels, so that the program is not linked with Qt SVG and reads no picture
// file before its first paint: reading one through QImageReader asks every
// image format plugin of the machine whether it is theirs, which loads them
// all (and Qt SVG and libjpeg with them).
//
// Usage: render_icons OUTPUT.cpp SIZE[,SIZE...] FILE.svg...
// writes one morvex::PicturePixels per file and size (WindowPictures.h).
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp SIZE[,SIZE...] FILE.svg...\n", argv[0]);
        return 2;
    }
    const QStringList sizes = QString::fromLatin1(argv[2]).split(u',');
    QByteArray arrays, table;
    int count = 0;
    for (int i = 3; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "%s: not a picture this renderer can read\n", argv[i]);
            return 1;
        }
        const QByteArray name = QFileInfo(file).completeBaseName().toUtf8();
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
            const QByteArray array = "picture" + QByteArray::number(count++);
            arrays += "const std::uint32_t " + array + "[] = {";
            for (int y = 0; y < side; ++y) {
                const auto* line = reinterpret_cast<const quint32*>(picture.constScanLine(y));
                for (int x = 0; x < side; ++x) arrays += "0x" + QByteArray::number(line[x], 16) + "u,";
                arrays += '\n';
            }
            arrays += "};\n";
            table += "    {\"" + name + "\", " + QByteArray::number(side) + ", " + array + "},\n";
        }
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    out.write("// Made by resources/tools/render_icons.cpp from resources/icons/*.svg.\n"
              "#include \"WindowPictures.h\"\n\nnamespace morvex {\nnamespace {\n" +
              arrays + "}  // namespace\n\nconst PicturePixels kWindowPictures[] = {\n" + table +
              "};\nconst std::size_t kWindowPictureCount = " + QByteArray::number(count) + ";\n\n}  // namespace morvex\n");
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
