#include "CommandLineOptions.h"

#include <string_view>

namespace morvex {

OptionChoice ChooseOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) break;
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return {OptionAnswer::Help, {}};
        if (argument == "--version") return {OptionAnswer::Version, {}};
        if (argument.starts_with("--")) return {OptionAnswer::Unknown, std::string(argument)};
    }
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
        "  --          これより後の引数はオプションとして扱いません。\n"
        "\n"
        "読むフォルダー (サイトリスト *.lst):\n"
        "  " + places.programDir + "\n"
        "  " + places.userSitesDir + "\n";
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

int ExitCodeFor(OptionAnswer answer) { return answer == OptionAnswer::Unknown ? 2 : 0; }

}  // namespace morvex
