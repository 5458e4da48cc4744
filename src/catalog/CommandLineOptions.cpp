/*
 * Decides what the options on the command line ask for and supplies the texts and the exit status
 * that go with the answer. ChooseOption first looks for a search and hands the whole line to
 * ChooseSearch, the one place that knows --limit and --text. Without a search, the first option
 * that it recognizes or refuses decides. Both return an OptionChoice and print nothing themselves;
 * refusals are built by Bad, which ExitCodeFor then maps to its own status.
 */
#include "CommandLineOptions.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace morvex {

namespace {

OptionChoice Just(OptionAnswer answer) {
    OptionChoice choice;
    choice.answer = answer;
    return choice;
}

// Both unknown options and bad values come back as Unknown. The error stays empty for a plainly
// unknown option and holds a finished message where the option is known but its value is wrong.
OptionChoice Bad(std::string option, std::string error = {}) {
    OptionChoice choice;
    choice.answer = OptionAnswer::Unknown;
    choice.option = std::move(option);
    choice.error = std::move(error);
    return choice;
}

// "--limit" followed by its value, or "--limit=N": the value, or nothing when
// the argument is another one.
std::optional<std::string_view> ValueOf(std::string_view name, int& i, int argc, const char* const* argv,
                                        bool& missing) {
    const std::string_view argument = argv[i];
    // "--limit=5" gives "5" and "--limit=" an empty value, while "--limits" fits neither form and
    // gives nothing.
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
        return argument.substr(name.size() + 1);
    if (argument != name) return std::nullopt;
    // A missing value returns an empty view and not nullopt, so that the caller enters this
    // option's branch and can report it there.
    if (i + 1 >= argc || argv[i + 1] == nullptr) {
        missing = true;
        return std::string_view();
    }
    // Moving i on keeps the caller's loop from reading the value again as a word or an option.
    return std::string_view(argv[++i]);
}

OptionChoice ChooseSearch(int argc, const char* const* argv) {
    OptionChoice choice;
    choice.answer = OptionAnswer::Search;
    bool hasQuery = false, optionsEnded = false;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        bool missing = false;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            // Words are joined by one space wherever they stand, so "--search foo --text bar"
            // searches for "foo bar". A lone "-" is a word, and so is everything after "--".
            if (!choice.query.empty()) choice.query += ' ';
            choice.query += argument;
        } else if (const auto value = ValueOf("--search", i, argc, argv, missing)) {
            if (missing) return Bad("--search", "morvexviewer: --search には検索する語を指定してください");
            // An empty value is accepted for now, as words may still follow: "--search= foo"
            // searches for "foo".
            if (!choice.query.empty() && !value->empty()) choice.query += ' ';
            choice.query += *value;
            hasQuery = true;
        } else if (const auto value = ValueOf("--limit", i, argc, argv, missing)) {
            int limit = 0;
            const auto [end, failure] = std::from_chars(value->data(), value->data() + value->size(), limit);
            // The whole value must be a number: "5x" stops before its end, "+5" and an empty value
            // do not parse, and one too large for int is reported in failure. If the option is
            // repeated, the last limit counts.
            if (missing || failure != std::errc() || end != value->data() + value->size() || limit < 1)
                return Bad("--limit", "morvexviewer: --limit には 1 以上の整数を指定してください: " +
                                          std::string(*value));
            choice.limit = limit;
        } else if (argument == "--text") {
            choice.withText = true;
        } else if (argument == "--help" || argument == "-h") {
            // Arguments are read from left to right, so help or version wins over mistakes after
            // it, but not over those before it.
            return Just(OptionAnswer::Help);
        } else if (argument == "--version") {
            return Just(OptionAnswer::Version);
        } else {
            return Bad(std::string(argument));
        }
    }
    if (!hasQuery) return Bad("--search");
    // This catches an empty query as well as one of nothing but spaces and tabs, such as a quoted
    // blank.
    if (choice.query.find_first_not_of(" \t") == std::string::npos)
        return Bad("--search", "morvexviewer: --search には検索する語を指定してください");
    return choice;
}

}  // namespace

OptionChoice ChooseOption(int argc, const char* const* argv) {
    // The search needs a pass of its own because its options may come first: in "--limit 5
    // --search x" the loop below would refuse --limit as unknown. An option after "--" is plain
    // text and starts no search.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) break;
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--search" || argument.starts_with("--search=")) return ChooseSearch(argc, argv);
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) break;
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return Just(OptionAnswer::Help);
        if (argument == "--version") return Just(OptionAnswer::Version);
        // Arguments with a single dash pass, because the toolkit's own options, such as "-style",
        // look like that; ParseArguments steps over those.
        if (argument.starts_with("--")) return Bad(std::string(argument));
    }
    // No option decided anything, so the caller gets a choice with its default values.
    return {};
}

std::string UsageText(const UsagePlaces& places) {
    std::string text =
        "使い方: morvexviewer [オプション] [SITE [ENTRY]]\n"
        "\n"
        "リファレンス文書のビューアです。画面の表示は日本語です。\n"
        "\n"
        "  SITE        開くサイト: サイトリストの名前 (拡張子がなければ .lst を付けます)、\n"
        "              または本の名前 (本のファイル名から拡張子を除いたもの。\n"
        "              例: python3.11、cppreference-doc-en-cpp)。\n"
        "              見つからなければ最初のサイトを開きます。\n"
        "  ENTRY       そのサイトで表示する項目または索引語の名前\n"
        "              (大文字と小文字は区別しません)。\n"
        "\n"
        "オプション:\n"
        "  -h, --help  この説明を表示して終了します。\n"
        "  --version   バージョンを表示して終了します。\n"
        "  --search 語 [--limit N] [--text]\n"
        "              ウィンドウを開かずに検索し、よく合う順に 1 行に 1 件、\n"
        "              「名前<TAB>サイト<TAB>アドレス」を表示します (既定で 20 件)。\n"
        "              --text を付けると、「本文」の行の後に本文の検索結果も表示します。\n"
        "              見つかれば 0、見つからなければ 1 で終わります。\n"
        "  --          これより後の引数はオプションとして扱いません。\n"
        "\n"
        "読むフォルダー (サイトリスト *.lst):\n"
        "  " + places.programDir + "\n"
        "  " + places.userSitesDir + "\n";
    // The book folders, the session file and the cache are optional: an empty one drops its
    // heading or description too, so the help names no place that is not there.
    if (!places.bookFolders.empty()) {
        text += "本を探すフォルダー (Devhelp、Qt ヘルプ .qch、docset、CHM):\n";
        for (const std::string& folder : places.bookFolders) text += "  " + folder + "\n";
    }
    text +=
        "読み書きするファイル:\n"
        "  " + places.settingsPath + "\n"
        "    ウィンドウの大きさと左側の幅。プログラムのフォルダーに書き込めるときは\n"
        "    その中、書き込めないときは $XDG_CONFIG_HOME/morvexviewer/ に置きます。\n";
    if (!places.sessionPath.empty())
        text += "  " + places.sessionPath + "\n"
                "    前回のサイトとページ、サイトごとの表示倍率、最近見たページ。\n";
    if (!places.cacheFolder.empty())
        text += "  " + places.cacheFolder + "\n"
                "    検索の索引。消しても次の起動で作り直します。\n";
    text +=
        "\n"
        "検索:\n"
        "  Ctrl+K, F6  すべてのサイトと本の項目名と本文を検索します。\n"
        "  site:名前 語  (または 名前: 語) ファイル名が「名前」で始まるサイトだけを\n"
        "              検索します。例: site:html title、cppreference: push_back\n"
        "\n"
        "ショートカット:\n"
        "  Escape      終了します (検索欄に文字があるときは、それを消します)。\n"
        "  Alt+S       サイト選択に移ります。\n"
        "  Alt+Home    サイトのトップページに移動します。\n"
        "\n"
        "環境変数:\n"
        "  MORVEX_COLOR_SCHEME=light|dark  明るい配色か暗い配色かを選びます\n"
        "                  (ないときはデスクトップの設定に従います)。\n"
        "  MORVEX_DEBUG=1  ブラウザーエンジンと Qt のログを表示します。\n"
        "\n"
        "ほかのショートカットと詳しい説明は man morvexviewer にあります。\n";
    return text;
}

std::string VersionText(const std::string& version, const std::string& qtVersion) {
    return "MorvexViewer " + version + " (Qt " + qtVersion + ")\n";
}

std::string UnknownOptionText(const std::string& option) {
    return "morvexviewer: 不明なオプションです: " + option + "\n";
}

// A refused command line ends with 2, which keeps it apart from the 1 that the help text gives for
// a search without results. For a search this returns 0, whatever it finds.
int ExitCodeFor(OptionAnswer answer) { return answer == OptionAnswer::Unknown ? 2 : 0; }

}  // namespace morvex
