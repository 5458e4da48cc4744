#pragma once

#include <QTranslator>

class QCoreApplication;

namespace morvex {

// Qt WebEngine's own texts in Japanese: its context menu, its page actions
// and the few boxes it shows. Qt ships no Japanese translation of the engine
// (Debian's qt6-translations-l10n has none for 6.4); when one is installed it
// is used instead of these.
class JapaneseEngineTexts : public QTranslator {
    Q_OBJECT
public:
    explicit JapaneseEngineTexts(QObject* parent);

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }
};

// The engine's texts in Japanese: qtwebengine_ja.qm when it is installed,
// else JapaneseEngineTexts. Before the first engine object; the program has
// made Qt's own texts and the locale Japanese already (UseJapanese).
void UseJapaneseEngineTexts(QCoreApplication& application);

}  // namespace morvex
