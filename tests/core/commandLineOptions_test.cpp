#include "CommandLineOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvex {
namespace {

OptionChoice choose(std::vector<const char*> argv) {
    argv.insert(argv.begin(), "morvexviewer");
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    return ChooseOption(argc, argv.data());
}

TEST(ChooseOption, TheFirstOptionDecidesAndEverythingElseStartsTheWindow) {
    const struct {
        std::vector<const char*> arguments;
        OptionAnswer answer;
        const char* option;
    } cases[] = {
        {{}, OptionAnswer::Start, ""},
        {{"html", "title"}, OptionAnswer::Start, ""},
        {{"-h"}, OptionAnswer::Help, ""},
        {{"html", "-h"}, OptionAnswer::Help, ""},
        {{"--", "-h"}, OptionAnswer::Start, ""},  // a site named "-h"
        {{"-H"}, OptionAnswer::Start, ""},
        {{"-"}, OptionAnswer::Start, ""},
        {{"-style", "fusion"}, OptionAnswer::Start, ""},  // the toolkit's own
        {{""}, OptionAnswer::Start, ""},
        {{"--help"}, OptionAnswer::Help, ""},
        {{"html", "--help"}, OptionAnswer::Help, ""},
        {{"--version"}, OptionAnswer::Version, ""},
        {{"--version", "--help"}, OptionAnswer::Version, ""},
        {{"--help", "--bogus"}, OptionAnswer::Help, ""},
        {{"--bogus", "--help"}, OptionAnswer::Unknown, "--bogus"},
        {{"--HELP"}, OptionAnswer::Unknown, "--HELP"},
        {{"--help=1"}, OptionAnswer::Unknown, "--help=1"},
        {{"---"}, OptionAnswer::Unknown, "---"},
        {{"html", "--\xE3\x81\x82"}, OptionAnswer::Unknown, "--\xE3\x81\x82"},
        {{"--", "--help"}, OptionAnswer::Start, ""},
        {{"--", "--bogus", "x"}, OptionAnswer::Start, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const char* argument : c.arguments) line += std::string(" [") + argument + "]";
        const OptionChoice choice = choose(c.arguments);
        EXPECT_EQ(choice.answer, c.answer) << line;
        EXPECT_EQ(choice.option, c.option) << line;
    }
}

TEST(ChooseOption, SearchTakesItsWordsLimitAndText) {
    const struct {
        std::vector<const char*> arguments;
        OptionAnswer answer;
        const char* query;
        int limit;
        bool withText;
        const char* option;  // with Unknown
        bool explained;      // with Unknown: a message of its own rather than "unknown option"
    } cases[] = {
        {{"--search", "push_back"}, OptionAnswer::Search, "push_back", 20, false, "", false},
        {{"--search=push_back"}, OptionAnswer::Search, "push_back", 20, false, "", false},
        {{"--search", "std", "vector"}, OptionAnswer::Search, "std vector", 20, false, "", false},
        {{"--text", "--search", "print", "--limit", "5"}, OptionAnswer::Search, "print", 5, true, "", false},
        {{"--search", "print", "--limit=3", "--text"}, OptionAnswer::Search, "print", 3, true, "", false},
        {{"--search", "-x", "--", "--limit"}, OptionAnswer::Search, "-x --limit", 20, false, "", false},
        {{"--search", "cpp:sort"}, OptionAnswer::Search, "cpp:sort", 20, false, "", false},
        {{"--search", "\"exception safety\""}, OptionAnswer::Search, "\"exception safety\"", 20, false, "", false},
        {{"--search", "print", "--help"}, OptionAnswer::Help, "", 20, false, "", false},
        {{"--search"}, OptionAnswer::Unknown, "", 20, false, "--search", true},
        {{"--search", " "}, OptionAnswer::Unknown, "", 20, false, "--search", true},
        {{"--search", "x", "--limit"}, OptionAnswer::Unknown, "", 20, false, "--limit", true},
        {{"--search", "x", "--limit", "0"}, OptionAnswer::Unknown, "", 20, false, "--limit", true},
        {{"--search", "x", "--limit", "5k"}, OptionAnswer::Unknown, "", 20, false, "--limit", true},
        {{"--search", "x", "--limit=-1"}, OptionAnswer::Unknown, "", 20, false, "--limit", true},
        {{"--search", "x", "--bogus"}, OptionAnswer::Unknown, "", 20, false, "--bogus", false},
        {{"--limit", "5"}, OptionAnswer::Unknown, "", 20, false, "--limit", false},
        {{"--text", "x"}, OptionAnswer::Unknown, "", 20, false, "--text", false},
        {{"--", "--search", "x"}, OptionAnswer::Start, "", 20, false, "", false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const char* argument : c.arguments) line += std::string(" [") + argument + "]";
        const OptionChoice choice = choose(c.arguments);
        EXPECT_EQ(choice.answer, c.answer) << line;
        if (c.answer == OptionAnswer::Search) {
            EXPECT_EQ(choice.query, c.query) << line;
            EXPECT_EQ(choice.limit, c.limit) << line;
            EXPECT_EQ(choice.withText, c.withText) << line;
        }
        if (c.answer == OptionAnswer::Unknown) {
            EXPECT_EQ(choice.option, c.option) << line;
            EXPECT_EQ(!choice.error.empty(), c.explained) << line;
        }
    }
}

TEST(ChooseOption, ExitCodes) {
    EXPECT_EQ(ExitCodeFor(OptionAnswer::Help), 0);
    EXPECT_EQ(ExitCodeFor(OptionAnswer::Version), 0);
    EXPECT_EQ(ExitCodeFor(OptionAnswer::Unknown), 2);
}

TEST(UsageText, NamesTheArgumentsOptionsPlacesAndShortcuts) {
    const std::string usage =
        UsageText({"/opt/mv/", "/home/u/.local/share/morvexviewer/", "/home/u/.config/morvexviewer/morvexviewer.ini",
                   {"/home/u/.local/share/morvexviewer/", "/usr/share/devhelp/books/", "/usr/share/qt6/doc/"},
                   "/home/u/.local/state/morvexviewer/session.ini", "/home/u/.cache/morvexviewer/"});
    for (const char* part : {"使い方: morvexviewer [オプション] [SITE [ENTRY]]\n", "画面の表示は日本語です",
                             "本の名前", "python3.11", "  -h, --help ", "  --version ", "--search", "--limit N", "--text", "\n  /opt/mv/\n",
                             "\n  /home/u/.local/share/morvexviewer/\n",
                             "本を探すフォルダー", "\n  /usr/share/devhelp/books/\n", "\n  /usr/share/qt6/doc/\n",
                             "\n  /home/u/.config/morvexviewer/morvexviewer.ini\n",
                             "\n  /home/u/.local/state/morvexviewer/session.ini\n",
                             "\n  /home/u/.cache/morvexviewer/\n", "Ctrl+K", "site:", "Escape", "Alt+S",
                             "MORVEX_COLOR_SCHEME=light|dark", "MORVEX_DEBUG=1", "man morvexviewer"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    // Nothing is installed by that name.
    EXPECT_EQ(usage.find("README"), std::string::npos);
    EXPECT_EQ(usage.back(), '\n');
}

TEST(OptionTexts, VersionAndUnknownOptionAreOneLineEach) {
    EXPECT_EQ(VersionText("1.2.3", "6.4.2"), "MorvexViewer 1.2.3 (Qt 6.4.2)\n");
    EXPECT_EQ(UnknownOptionText("--bogus"), "morvexviewer: 不明なオプションです: --bogus\n");
}

}  // namespace
}  // namespace morvex
