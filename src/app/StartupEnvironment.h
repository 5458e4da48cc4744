#pragma once

// The environment the program sets for itself before the toolkit starts: a
// normal start is quiet on stderr. The browser engine would print its graphics
// set-up (some twenty lines), a line on its sandbox and its own log lines; Qt
// reads its logging rules and the engine its command line from the
// environment, once, at start. What the user set there is kept, and
// MORVEX_DEBUG=1 leaves everything as the toolkit has it.

#include <string>
#include <vector>

namespace morvex {

struct EnvironmentSetting {
    std::string name;
    std::string value;
    friend bool operator==(const EnvironmentSetting&, const EnvironmentSetting&) = default;
};

// The logging rules of a quiet start: the engine's context dump and its
// sandbox line (both info messages), and the pages' console messages.
inline constexpr const char* kQuietLoggingRules = "qt.webenginecontext=false;default.info=false;js=false";
// The engine's own log: fatal messages only.
inline constexpr const char* kQuietEngineFlags = "--log-level=3";

// What to set, given the current values of MORVEX_DEBUG, QT_LOGGING_RULES and
// QTWEBENGINE_CHROMIUM_FLAGS (nullptr: not set): the logging rules unless the
// user has some; the engine's log level appended to its flags unless they
// already speak of logging. Nothing at all with MORVEX_DEBUG=1.
std::vector<EnvironmentSetting> QuietEnvironment(const char* debug, const char* loggingRules,
                                                 const char* engineFlags);

// Sets QuietEnvironment of this process's environment.
void QuietenStartup();

}  // namespace morvex
