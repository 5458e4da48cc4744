#include "EngineModule.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <atomic>
#include <stdexcept>

#include "CommandLine.h"

namespace morvex {

namespace {

std::runtime_error Failure(const QString& reason) {
    return std::runtime_error(QStringLiteral("ブラウザーを起動できません: %1").arg(reason).toStdString());
}

// Qt WebEngine's library, loaded once the application object exists, warns
// that it "seems to be initialized from a plugin" and asks for a shared
// OpenGL context made before the application. Its view is drawn here by Qt
// Quick's software renderer (EngineGraphics), which needs no such context;
// making one would load the OpenGL driver before the first paint, which is
// what loading the engine late avoids. That one line is dropped while the
// module loads; every other message goes on as before.
std::atomic<QtMessageHandler> previousHandler{nullptr};

void DropSharedContextAdvice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")))
        return;
    if (const QtMessageHandler previous = previousHandler.load()) previous(type, context, message);
}

class SharedContextAdviceFilter {
public:
    SharedContextAdviceFilter() { previousHandler = qInstallMessageHandler(DropSharedContextAdvice); }
    ~SharedContextAdviceFilter() { qInstallMessageHandler(previousHandler.exchange(nullptr)); }
    SharedContextAdviceFilter(const SharedContextAdviceFilter&) = delete;
    SharedContextAdviceFilter& operator=(const SharedContextAdviceFilter&) = delete;
};

}  // namespace

QString EngineModulePath() {
    const QString chosen = qEnvironmentVariable(kEngineModuleVariable);
    if (!chosen.isEmpty()) return chosen;
    return QFile::decodeName(QByteArray::fromStdString(CurrentProgramDir())) +
           QStringLiteral(MORVEX_ENGINE_MODULE_FILE);
}

namespace {

QFunctionPointer LoadEntryPoint(const QString& path, const char* symbol) {
    if (!QFileInfo::exists(path)) throw Failure(QStringLiteral("%1 が見つかりません").arg(path));
    QLibrary library(path);
    // Objects of the module live until the end; it is never unloaded.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    bool loaded = false;
    {
        SharedContextAdviceFilter filter;
        loaded = library.load();
    }
    if (!loaded)
        throw Failure(QStringLiteral("%1 を読み込めません (%2)").arg(path, library.errorString()));
    const QFunctionPointer entry = library.resolve(symbol);
    if (!entry) throw Failure(QStringLiteral("%1 に %2 がありません").arg(path, QLatin1String(symbol)));
    return entry;
}

}  // namespace

CreateBrowserEngine LoadEngineModule(const QString& path) {
    return reinterpret_cast<CreateBrowserEngine>(LoadEntryPoint(path, kCreateBrowserEngineSymbol));
}

const PrintFunctions& LoadPrintFunctions(const QString& path) {
    const auto get = reinterpret_cast<GetPrintFunctions>(LoadEntryPoint(path, kPrintFunctionsSymbol));
    const PrintFunctions* functions = get(kBrowserEngineVersion);
    if (!functions)
        throw Failure(QStringLiteral("%1 はこのプログラムとは版が合いません").arg(path));
    return *functions;
}

}  // namespace morvex
