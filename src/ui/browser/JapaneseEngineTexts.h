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

// The program speaks Japanese throughout: Qt's own texts (qtbase_ja.qm for
// its dialogs, qtwebengine_ja.qm or JapaneseEngineTexts for the engine) and a
// Japanese locale, which the engine takes for its error pages and the
// languages pages are asked in. Before the engine starts.
void UseJapanese(QCoreApplication& application);

}  // namespace morvex
