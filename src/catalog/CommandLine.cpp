/*
 * Turns the command line into a site and an entry, and compares entry names as raw bytes.
 * ParseArguments fills the two names and passes over the toolkit's options; NamesEntry later tests
 * a list's names against the result, with SameTextIgnoringCase and IsValidUtf8 to help.
 * ParseArguments leaves entryShiftJis empty, so the caller has to fill it before the Shift-JIS
 * comparison can take part. The remaining functions complete file names and find the program's
 * folder.
 */
#include "CommandLine.h"

#include <cstdint>
#include <string_view>

#include "stdFiles.h"

namespace morvex {

namespace {

// The toolkit's own options (QGuiApplication, QApplication and the X11
// platform), which it takes out of the command line itself: those listed
// first take a value as the next argument, unless given as -option=value.
constexpr std::string_view kQtOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle", "-session", "-style", "-stylesheet", "-display",
    "-geometry", "-name", "-title", "-visual", "-ncols", "-cmap", "-im", "-inputstyle",
    "-qmljsdebugger", "-fontengine", "-dialogs"};
constexpr std::string_view kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb",
                                         "-sync", "-testability"};

// How many arguments a toolkit option at `argument` covers: 0 when it is none.
int QtOptionLength(std::string_view argument, bool valueFollows) {
    for (std::string_view option : kQtOptionsWithValue) {
        // As the last argument the option has no value to take and covers just itself.
        if (argument == option) return valueFollows ? 2 : 1;
        // The "=" must come right after the name: "-stylesheet=x" also begins with "-style", but
        // an "s" follows there, so it goes on to match its own entry.
        if (argument.size() > option.size() && argument.substr(0, option.size()) == option &&
            argument[option.size()] == '=')
            return 1;
    }
    for (std::string_view flag : kQtFlags) {
        if (argument == flag) return 1;
    }
    return 0;
}

}  // namespace

StartupArguments ParseArguments(int argc, const char* const* argv) {
    StartupArguments arguments;
    std::string* slots[] = {&arguments.site, &arguments.entry};
    // Counts the names filled so far; the loop stops at two, so later arguments are ignored.
    std::size_t next = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc && next < 2; ++i) {
        if (argv[i] == nullptr || argv[i][0] == '\0') continue;
        // The first "--" only ends the options (CommandLineOptions.h).
        if (!optionsEnded && std::string_view(argv[i]) == "--") {
            optionsEnded = true;
            continue;
        }
        // The toolkit's options are the toolkit's, not a site or an entry.
        if (!optionsEnded) {
            if (const int length = QtOptionLength(argv[i], i + 1 < argc)) {
                // The loop's own ++i does the last step. For "-style fusion html", i goes from 1
                // to 2 here and then to 3, where "html" becomes the site.
                i += length - 1;
                continue;
            }
        }
        *slots[next++] = argv[i];
    }
    return arguments;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        // The first byte tells how many follow. 0xC0 and 0xC1 could only begin overlong forms,
        // bytes from 0xF5 up would pass U+10FFFF, and 0x80 to 0xBF cannot begin a character, so
        // these all fail.
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, code = c & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i <= extra) return false;  // cut short
        // Each further byte adds six bits: E2 80 94 starts as 0x2, becomes 0x80 and ends as
        // 0x2014, the dash that NamesEntry looks for.
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            code = code << 6 | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool NamesEntry(std::string_view name, const StartupArguments& arguments) {
    if (SameTextIgnoringCase(name, arguments.entry)) return true;
    constexpr std::string_view kDescribed = " \xE2\x80\x94 ";  // " — "
    const std::size_t described = name.find(kDescribed);
    // Without the test for an empty entry, a name that begins with the separator would match when
    // no entry was given.
    if (described != std::string_view::npos && !arguments.entry.empty() &&
        SameTextIgnoringCase(name.substr(0, described), arguments.entry))
        return true;
    return !arguments.entryShiftJis.empty() && !IsValidUtf8(name) &&
           SameTextIgnoringCase(name, arguments.entryShiftJis);
}

std::string SiteFileName(const std::string& argument) {
    const std::size_t slash = argument.rfind('/');
    const std::size_t dot = argument.rfind('.');
    // A dot in a folder's name does not count: "lists.d/html" becomes "lists.d/html.lst", while
    // "lists/html.txt" stays as it is.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? argument : argument + ".lst";
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Just the ASCII letters are folded, whatever the locale; bytes from 0x80 up must be
        // equal.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string ProgramDirOf(const std::string& executablePath) {
    std::size_t end = executablePath.find_last_of('/');
    // A bare name has no folder, so the current one stands in. Otherwise repeated slashes are
    // dropped: "/opt/app//run" gives "/opt/app/", and "/run" gives "/".
    if (end == std::string::npos) return "./";
    while (end > 0 && executablePath[end - 1] == '/') --end;
    return executablePath.substr(0, end) + "/";
}

std::string CurrentProgramDir() { return ProgramDirOf(ProgramFilePath()); }

}  // namespace morvex
