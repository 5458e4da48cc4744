#pragma once

#include <QString>

#include "BrowserEngine.h"

namespace morvex {

// The environment variable that names the engine's module to load instead of
// the one beside the program (tests, a build run from elsewhere).
inline constexpr char kEngineModuleVariable[] = "MORVEX_ENGINE_MODULE";

// The engine's module: MORVEX_ENGINE_MODULE when it is set, else
// engine/libmorvex_engine.so in the program's folder (the real folder of the
// executable, as the bundled sites are found).
QString EngineModulePath();

// Loads the module at `path` (it stays loaded until the process ends) and
// returns its entry point. Throws std::runtime_error with the text the window
// shows, "ブラウザーを起動できません: …" and the reason, when the file is
// missing, cannot be loaded, or has no entry point. Safe on any thread:
// loading is what takes long (the engine's libraries are mapped and
// relocated), and a worker may do it ahead of the window's thread, whose own
// call then finds the module there.
CreateBrowserEngine LoadEngineModule(const QString& path);

// The printing of the module at `path`, loaded as above; throws
// std::runtime_error with the text the window shows when it cannot be had.
const PrintFunctions& LoadPrintFunctions(const QString& path);

}  // namespace morvex
