#pragma once

// What the program sets for itself before the toolkit starts: a normal start
// is quiet on stderr. The browser engine would print its graphics set-up (some
// twenty lines), a line on its sandbox and its own log lines. What the user
// set (QT_LOGGING_RULES, the engine's flags) is kept, and MORVEX_DEBUG=1
// leaves everything as the toolkit has it.

#include <string>
#include <vector>

namespace morvex {

struct EnvironmentSetting {
    std::string name;
    std::string value;
    friend bool operator==(const EnvironmentSetting&, const EnvironmentSetting&) = default;
};

struct QuietStart {
    // Logging rules for QLoggingCategory::setFilterRules, one a line; empty:
    // none. Qt has read QT_LOGGING_RULES before main() (Qt Quick makes a
    // logging category while it loads), so rules cannot go through the
    // environment; the user's QT_LOGGING_RULES would win over them anyway.
    std::string loggingRules;
    // Set in the environment, which the engine reads when it starts.
    std::vector<EnvironmentSetting> environment;
    friend bool operator==(const QuietStart&, const QuietStart&) = default;
};

// The rules of a quiet start: the engine's context dump and its sandbox line
// (both info messages), the pages' console messages, and what the program
// itself says in passing (a book's notice).
inline constexpr const char* kQuietLoggingRules =
    "qt.webenginecontext=false\ndefault.info=false\njs=false\nmorvex.*.info=false";
// The engine's own log: fatal messages only.
inline constexpr const char* kQuietEngineFlags = "--log-level=3";

// What to set, given the current values of MORVEX_DEBUG, QT_LOGGING_RULES and
// QTWEBENGINE_CHROMIUM_FLAGS (nullptr: not set): the logging rules unless the
// user has some; the engine's log level appended to its flags unless they
// already speak of logging. Nothing at all with MORVEX_DEBUG=1.
QuietStart QuietStartFor(const char* debug, const char* loggingRules, const char* engineFlags);

// Applies QuietStartFor this process's environment.
void QuietenStartup();

// A start without XDG_RUNTIME_DIR (over ssh, in a container, after su): the
// toolkit would make /tmp/runtime-USER itself and warn about it on every
// start. The same folder, in `tempDir` (TMPDIR, else /tmp) and made mode 0700
// when missing, is given to it instead, as long as it is a folder of the user
// `uid` with mode 0700; anything else is left for the toolkit to refuse, with
// its own words. Returns the folder set, or "" when nothing was.
std::string ProvideRuntimeFolder(const char* runtimeDir, const std::string& tempDir, unsigned uid,
                                 const std::string& userName);
// The same for this process.
void ProvideRuntimeFolder();

}  // namespace morvex
