// An engine module whose engine cannot start: its entry point says why.
#include <QString>

#include "BrowserEngine.h"

extern "C" Q_DECL_EXPORT morvex::BrowserEngine* morvex_create_browser_engine(int, const morvex::EngineSetup&,
                                                                            QWidget*,
                                                                            morvex::BrowserEngineEvents&,
                                                                            QString& failure) {
    failure = QStringLiteral("試験用のモジュールは起動しません");
    return nullptr;
}
