#include "CommandLine.h"

#include <string_view>

#include "stdFiles.h"

namespace morvex {

StartupArguments ParseArguments(int argc, const char* const* argv) {
    StartupArguments arguments;
    std::string* slots[] = {&arguments.site, &arguments.entry};
    std::size_t next = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc && next < 2; ++i) {
        if (argv[i] == nullptr || argv[i][0] == '\0') continue;
        // The first "--" only ends the options (CommandLineOptions.h).
        if (!optionsEnded && std::string_view(argv[i]) == "--") {
            optionsEnded = true;
            continue;
        }
        *slots[next++] = argv[i];
    }
    return arguments;
}

std::string SiteFileName(const std::string& argument) {
    const std::size_t slash = argument.rfind('/');
    const std::size_t dot = argument.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? argument : argument + ".lst";
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string ProgramDirOf(const std::string& executablePath) {
    std::size_t end = executablePath.find_last_of('/');
    if (end == std::string::npos) return "./";
    while (end > 0 && executablePath[end - 1] == '/') --end;
    return executablePath.substr(0, end) + "/";
}

std::string CurrentProgramDir() { return ProgramDirOf(ProgramFilePath()); }

}  // namespace morvex
