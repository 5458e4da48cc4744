#include "StartupEnvironment.h"

#include <cstdlib>
#include <string_view>

namespace morvex {

std::vector<EnvironmentSetting> QuietEnvironment(const char* debug, const char* loggingRules,
                                                 const char* engineFlags) {
    if (debug != nullptr && std::string_view(debug) == "1") return {};
    std::vector<EnvironmentSetting> settings;
    if (loggingRules == nullptr) settings.push_back({"QT_LOGGING_RULES", kQuietLoggingRules});
    const std::string flags = engineFlags != nullptr ? engineFlags : "";
    // The engine takes the last of two equal switches, so an appended level
    // would override the user's.
    if (flags.find("log-level") == std::string::npos && flags.find("logging") == std::string::npos) {
        settings.push_back(
            {"QTWEBENGINE_CHROMIUM_FLAGS", flags.empty() ? kQuietEngineFlags : flags + " " + kQuietEngineFlags});
    }
    return settings;
}

void QuietenStartup() {
    for (const EnvironmentSetting& setting : QuietEnvironment(
             std::getenv("MORVEX_DEBUG"), std::getenv("QT_LOGGING_RULES"), std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))) {
        ::setenv(setting.name.c_str(), setting.value.c_str(), 1);
    }
}

}  // namespace morvex
