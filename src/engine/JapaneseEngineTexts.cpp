/*
 * Answers Qt's translation lookups for the web engine's interface strings from a compiled-in
 * Japanese table. UseJapaneseEngineTexts installs the table-backed translator on the application,
 * then tries to put a translation file from Qt's translations folder in front of it. When Qt asks
 * for a text, translate builds a key from context and source and looks it up in a hash made from
 * the array on first use. A text not found yields a null string, which lets Qt go on to the next
 * translator.
 */
#include "JapaneseEngineTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>

namespace morvex {

namespace {

// One row of the table. The pointers are to string literals, so they stay valid for the whole run;
// context and source must match what the engine passes byte for byte, including any "&" and "%1",
// or the row is never found.
struct Text {
    const char* context;
    const char* source;
    const char* japanese;
};

// The words of the engine's Japanese user interface in browsers.
constexpr Text kTexts[] = {
    {"RenderViewContextMenuQt", "Back", "戻る"},
    {"RenderViewContextMenuQt", "Forward", "進む"},
    {"RenderViewContextMenuQt", "Reload", "再読み込み"},
    {"RenderViewContextMenuQt", "Cut", "切り取り"},
    {"RenderViewContextMenuQt", "Copy", "コピー"},
    {"RenderViewContextMenuQt", "Paste", "貼り付け"},
    {"RenderViewContextMenuQt", "Undo", "元に戻す"},
    {"RenderViewContextMenuQt", "Redo", "やり直し"},
    {"RenderViewContextMenuQt", "Select all", "すべて選択"},
    {"RenderViewContextMenuQt", "Paste and match style", "貼り付けてスタイルを合わせる"},
    {"RenderViewContextMenuQt", "Open link in new window", "リンクを新しいウィンドウで開く"},
    {"RenderViewContextMenuQt", "Open link in new tab", "リンクを新しいタブで開く"},
    {"RenderViewContextMenuQt", "Copy link address", "リンクのアドレスをコピー"},
    {"RenderViewContextMenuQt", "Save link", "名前を付けてリンク先を保存"},
    {"RenderViewContextMenuQt", "Copy image", "画像をコピー"},
    {"RenderViewContextMenuQt", "Copy image address", "画像のアドレスをコピー"},
    {"RenderViewContextMenuQt", "Save image", "名前を付けて画像を保存"},
    {"RenderViewContextMenuQt", "Copy media address", "メディアのアドレスをコピー"},
    {"RenderViewContextMenuQt", "Show controls", "コントロールを表示"},
    {"RenderViewContextMenuQt", "Loop", "ループ再生"},
    {"RenderViewContextMenuQt", "Save media", "名前を付けてメディアを保存"},
    {"RenderViewContextMenuQt", "Inspect", "検証"},
    {"RenderViewContextMenuQt", "Exit full screen", "全画面表示を終了"},
    {"RenderViewContextMenuQt", "Save page", "名前を付けてページを保存"},
    {"RenderViewContextMenuQt", "View page source", "ページのソースを表示"},
    {"QWebEnginePage", "Stop", "中止"},
    {"QWebEnginePage", "Open link in this window", "リンクをこのウィンドウで開く"},
    {"QWebEnginePage", "Open link in new background tab", "リンクを新しいタブで後ろに開く"},
    {"QWebEnginePage", "Reload and Bypass Cache", "キャッシュを使わずに再読み込み"},
    {"QWebEnginePage", "Unselect", "選択を解除"},
    {"QWebEnginePage", "Toggle Mute", "ミュートの切り替え"},
    {"QWebEnginePage", "Toggle Play/Pause", "再生と一時停止の切り替え"},
    {"QWebEnginePage", "Close Page", "ページを閉じる"},
    {"QWebEnginePage", "&Bold", "太字(&B)"},
    {"QWebEnginePage", "&Italic", "斜体(&I)"},
    {"QWebEnginePage", "&Underline", "下線(&U)"},
    {"QWebEnginePage", "&Strikethrough", "取り消し線(&S)"},
    {"QWebEnginePage", "Align &Left", "左揃え(&L)"},
    {"QWebEnginePage", "Align &Right", "右揃え(&R)"},
    {"QWebEnginePage", "Align &Center", "中央揃え(&C)"},
    {"QWebEnginePage", "Align &Justified", "両端揃え(&J)"},
    {"QWebEnginePage", "&Indent", "インデント(&I)"},
    {"QWebEnginePage", "&Outdent", "インデント解除(&O)"},
    {"QWebEnginePage", "Insert &Unordered List", "箇条書きを挿入(&U)"},
    {"QWebEnginePage", "Insert &Ordered List", "番号付きリストを挿入(&O)"},
    {"QWebEnginePage",
     "Are you sure you want to leave this page? Changes that you made may not be saved.",
     "このページを離れてもよろしいですか？行った変更が保存されない可能性があります。"},
    {"QWebEngineView", "Select folder to upload", "アップロードするフォルダーを選択"},
    {"FilePickerController", "Accepted types (%1)", "使用できる種類 (%1)"},
};

// Joins the two parts with a NUL, which no C string can contain, so different pairs cannot
// collide: "ab" + "c" and "a" + "bc" give different keys.
QString Key(const char* context, const char* source) {
    return QString::fromUtf8(context) + QChar(0) + QString::fromUtf8(source);
}

const QHash<QString, QString>& Table() {
    // Built once, on the first lookup; initialization of a local static is thread-safe, and
    // afterwards the hash is only read.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> texts;
        // Should a context and source pair be listed twice, the later row replaces the earlier.
        for (const Text& text : kTexts)
            texts.insert(Key(text.context, text.source), QString::fromUtf8(text.japanese));
        return texts;
    }();
    return table;
}

}  // namespace

JapaneseEngineTexts::JapaneseEngineTexts(QObject* parent) : QTranslator(parent) {}

// Disambiguation and count are ignored, so a text has one form whatever the number. A placeholder
// such as %1 is returned as it stands for the caller to fill in.
QString JapaneseEngineTexts::translate(const char* context, const char* sourceText,
                                       const char* /*disambiguation*/, int /*n*/) const {
    if (!context || !sourceText) return QString();
    return Table().value(Key(context, sourceText));
}

void UseJapaneseEngineTexts(QCoreApplication& application) {
    // Installed first, so that an engine translation of Qt's own, installed
    // after it, is asked before it.
    QCoreApplication::installTranslator(new JapaneseEngineTexts(&application));
    // The application owns this translator too, so it lives on after a successful return.
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtwebengine_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return;
    // Reached when the file could not be loaded or installed; the table then answers alone.
    delete translator;
}

}  // namespace morvex
