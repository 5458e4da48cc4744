#pragma once

// The options of the command line, looked at before anything else starts, so
// that they work without a display: --help (or -h) and --version answer and
// end the program; any other argument that starts with "--" is an error.
// Everything else stays SITE and ENTRY (ParseArguments). "--" ends the
// options: what follows it is never taken for one.

#include <string>
#include <vector>

namespace morvex {

enum class OptionAnswer {
    Start,    // no option: start the window
    Help,     // print UsageText() on stdout, exit 0
    Version,  // print VersionText() on stdout, exit 0
    Unknown,  // print UnknownOptionText() (or the error) and UsageText() on stderr, exit 2
    Search,   // print the best hits of `query` on stdout, without a window
};

struct OptionChoice {
    OptionAnswer answer = OptionAnswer::Start;
    std::string option;  // the unknown option, as given
    std::string error;   // with Unknown: what is wrong with a known option's value, when that is it

    // With Search: what to look for (the words after --search, joined by
    // spaces), how many hits at most, and whether the pages whose text holds
    // it follow the entries.
    std::string query;
    int limit = 20;
    bool withText = false;
};

// The first option of the command line decides, except that --search takes
// its value and the options that go with it (--limit N, --text, in any
// order, also as --limit=N); they are errors without it.
OptionChoice ChooseOption(int argc, const char* const* argv);

// What the usage names besides the options: the folders the program reads
// site lists and books from, and the files it reads and writes.
struct UsagePlaces {
    std::string programDir;
    std::string userSitesDir;
    std::string settingsPath;
    std::vector<std::string> bookFolders;  // where books are looked for, in catalog order
    std::string sessionPath;
    std::string cacheFolder;  // the search indexes
};

// The usage in Japanese: the arguments (books among the sites), the options,
// the folders read and the files written, search, the main shortcuts, the
// environment, and the manual page. Ends in a line end.
std::string UsageText(const UsagePlaces& places);

// "MorvexViewer VERSION (Qt QT)" and a line end.
std::string VersionText(const std::string& version, const std::string& qtVersion);

// "morvexviewer: 不明なオプションです: OPTION" and a line end; the option's
// bytes as given.
std::string UnknownOptionText(const std::string& option);

// The exit code for an answer that ends the program.
int ExitCodeFor(OptionAnswer answer);

}  // namespace morvex
