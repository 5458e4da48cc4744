#include "StartupWarmUp.h"

#include <QBuffer>
#include <QImageReader>
#include <QString>
#include <QTextLayout>

#include "DesignFont.h"

namespace morvex {
namespace {

void WarmFonts() {
    // Kana, kanji and full-width forms, as the window's texts have them: laid
    // out, they make the font database list the fonts and resolve the
    // fallback fonts of each script, which it keeps for every thread.
    const QString sample = QStringLiteral("検索読み込み中…本文サイトＡ（）　ｱ");
    QTextLayout layout(sample, DesignFont());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

void WarmImageFormats() {
    // A picture whose format is unknown makes the reader ask every plugin.
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader reader(&nothing);
    reader.canRead();
}

}  // namespace

StartupWarmUp::StartupWarmUp()
    : thread_([] {
          WarmImageFormats();
          WarmFonts();
      }) {}

StartupWarmUp::~StartupWarmUp() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace morvex
