#include "StartupEnvironment.h"

#include <QLoggingCategory>
#include <cstdlib>
#include <string_view>

namespace morvex {

QuietStart QuietStartFor(const char* debug, const char* loggingRules, const char* engineFlags) {
    if (debug != nullptr && std::string_view(debug) == "1") return {};
    QuietStart quiet;
    if (loggingRules == nullptr) quiet.loggingRules = kQuietLoggingRules;
    const std::string flags = engineFlags != nullptr ? engineFlags : "";
    // The engine takes the last of two equal switches, so an appended level
    // would override the user's.
    if (flags.find("log-level") == std::string::npos && flags.find("logging") == std::string::npos) {
        quiet.environment.push_back(
            {"QTWEBENGINE_CHROMIUM_FLAGS", flags.empty() ? kQuietEngineFlags : flags + " " + kQuietEngineFlags});
    }
    return quiet;
}

void QuietenStartup() {
    const QuietStart quiet = QuietStartFor(std::getenv("MORVEX_DEBUG"), std::getenv("QT_LOGGING_RULES"),
                                           std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (!quiet.loggingRules.empty()) QLoggingCategory::setFilterRules(QString::fromStdString(quiet.loggingRules));
    for (const EnvironmentSetting& setting : quiet.environment) {
        ::setenv(setting.name.c_str(), setting.value.c_str(), 1);
    }
}

}  // namespace morvex
