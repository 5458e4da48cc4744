// The module's entry points (BrowserEngine.h): the program resolves them by
// name once the module is loaded, and everything of the engine is reached
// through the object the first returns; the second gives the printing.

#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <exception>
#include <type_traits>

#include "BookSchemeHandler.h"
#include "BrowserEngine.h"
#include "EngineGraphics.h"
#include "JapaneseEngineTexts.h"
#include "LocalFileScheme.h"
#include "WebEngineBrowser.h"

namespace morvex {
namespace {

// What the engine needs before its first object, once a process: how its
// view is drawn and the shared OpenGL context it expects, its schemes (the
// engine takes them only until it starts) and its texts.
bool ReadyEngine(const EngineSetup& setup, QString& failure) {
    static bool ready = false;
    if (ready) return true;
    ChooseEngineRendering();
    ProvideSharedContext();
    if (QCoreApplication* application = QCoreApplication::instance()) UseJapaneseEngineTexts(*application);
    BookSchemeHandler::RegisterSchemes(setup.bookSchemes, setup.bookPathSchemes);
    if (!LocalFileScheme::Register()) {
        failure = QStringLiteral("ローカルファイルを表示できません");
        return false;
    }
    ready = true;
    return true;
}

}  // namespace
}  // namespace morvex

extern "C" Q_DECL_EXPORT morvex::BrowserEngine* morvex_create_browser_engine(
    int version, const morvex::EngineSetup& setup, QWidget* parent, morvex::BrowserEngineEvents& events,
    QString& failure) {
    using namespace morvex;
    if (version != kBrowserEngineVersion) {
        failure = QStringLiteral("%1 版のモジュールは %2 版のプログラムとは合いません")
                      .arg(kBrowserEngineVersion)
                      .arg(version);
        return nullptr;
    }
    // Nothing thrown crosses into the program.
    try {
        if (!ReadyEngine(setup, failure)) return nullptr;
        return new WebEngineBrowser(setup, parent, events);
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("不明な障害です");
    }
    return nullptr;
}

static_assert(std::is_same_v<decltype(&morvex_create_browser_engine), morvex::CreateBrowserEngine>,
              "the entry point is what the program calls");

namespace morvex {
namespace {

QPrinter* CreatePrinter() {
    return new QPrinter(QPrinter::HighResolution);
}

void DeletePrinter(QPrinter* printer) {
    delete printer;
}

bool RunPrintDialog(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QPagedPaintDevice* PaintDevice(QPrinter* printer) {
    return printer;
}

constexpr PrintFunctions kPrintFunctions{CreatePrinter, DeletePrinter, RunPrintDialog, PaintDevice};

}  // namespace
}  // namespace morvex

extern "C" Q_DECL_EXPORT const morvex::PrintFunctions* morvex_print_functions(int version) {
    return version == morvex::kBrowserEngineVersion ? &morvex::kPrintFunctions : nullptr;
}
