#include "CommandLineOptions.h"

#include <string_view>

namespace morvex {

OptionChoice ChooseOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) break;
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--help") return {OptionAnswer::Help, {}};
        if (argument == "--version") return {OptionAnswer::Version, {}};
        if (argument.starts_with("--")) return {OptionAnswer::Unknown, std::string(argument)};
    }
    return {};
}

std::string UsageText(const UsagePlaces& places) {
    return "使い方: morvexviewer [オプション] [SITE [ENTRY]]\n"
           "\n"
           "リファレンス文書のビューアです。画面の表示は日本語です。\n"
           "\n"
           "  SITE        開くサイトリストの名前 (拡張子がなければ .lst を付けます)。\n"
           "              見つからなければ最初のサイトを開きます。\n"
           "  ENTRY       そのサイトで表示する項目の名前 (大文字と小文字は区別しません)。\n"
           "\n"
           "オプション:\n"
           "  --help      この説明を表示して終了します。\n"
           "  --version   バージョンを表示して終了します。\n"
           "  --          これより後の引数はオプションとして扱いません。\n"
           "\n"
           "読むフォルダー (サイトリスト *.lst):\n"
           "  " + places.programDir + "\n"
           "  " + places.userSitesDir + "\n"
           "読み書きするファイル (ウィンドウの大きさと左側の幅):\n"
           "  " + places.settingsPath + "\n"
           "  (プログラムのフォルダーに書き込めるときはその中、書き込めないときは\n"
           "  $XDG_CONFIG_HOME/morvexviewer/ に置きます。)\n"
           "\n"
           "ショートカット:\n"
           "  Escape      終了します。\n"
           "  Alt+S       サイト選択に移ります。\n"
           "  ほかのショートカットの一覧は README にあります。\n"
           "\n"
           "環境変数:\n"
           "  MORVEX_DEBUG=1  ブラウザーエンジンと Qt のログを表示します。\n";
}

std::string VersionText(const std::string& version, const std::string& qtVersion) {
    return "MorvexViewer " + version + " (Qt " + qtVersion + ")\n";
}

std::string UnknownOptionText(const std::string& option) {
    return "morvexviewer: 不明なオプションです: " + option + "\n";
}

int ExitCodeFor(OptionAnswer answer) { return answer == OptionAnswer::Unknown ? 2 : 0; }

}  // namespace morvex
