#include "StartupEnvironment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <cerrno>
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

std::string ProvideRuntimeFolder(const char* runtimeDir, const std::string& tempDir, unsigned uid,
                                 const std::string& userName) {
    if ((runtimeDir != nullptr && *runtimeDir != '\0') || userName.empty() || tempDir.empty()) return {};
    std::string folder = tempDir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/runtime-" + userName;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    // Not through a link: the folder itself must be the user's own.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
        (info.st_mode & 07777) != 0700)
        return {};
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return folder;
}

void ProvideRuntimeFolder() {
    const char* temp = std::getenv("TMPDIR");
    const std::string tempDir = temp != nullptr && *temp != '\0' ? temp : "/tmp";
    const uid_t uid = ::geteuid();
    const struct passwd* user = ::getpwuid(uid);
    ProvideRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), tempDir, uid, user ? user->pw_name : "");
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
