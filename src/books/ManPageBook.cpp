/*
 * Serves the system's manual pages as one book with the address "man:". Discover leaves the man
 * trees it accepted in the archives, and the later calls read them back through rootsOf, so
 * listing, showing and searching work on the same trees. Load turns the sorted list of
 * FindManPages into chapters and entries. A page address goes through wantedOf, which parses it,
 * and choose, which picks the original or the translation; ReadPage then renders that file, and
 * ReadText makes plain HTML of it for search.
 */
#include "ManPageBook.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QUrlQuery>

#include "BookErrors.h"
#include "BookOutline.h"
#include "ManPageIndex.h"
#include "ManPageInput.h"
#include "ManPageRenderer.h"
#include "ManPageStyle.h"
#include "ManPageText.h"
#include "ManProcess.h"

namespace morvex {
namespace {

// The archives' key under which the provider leaves the man trees it found,
// one a line, for the page reader.
constexpr char kRootsKey[] = "";
constexpr char kBookPath[] = "man:";

// Ends each root with a line feed, the form that rootsOf splits again. A root must therefore hold
// no line feed itself.
std::string joined(const std::vector<std::string>& roots) {
    std::string text;
    for (const std::string& root : roots) text += root + "\n";
    return text;
}

// A place for error codes that nobody reads: passing it selects the std::filesystem overloads that
// report instead of throwing. A folder that cannot be opened then gives an end iterator, and its
// loop simply does not run.
std::error_code& ignoredError() {
    thread_local std::error_code error;
    return error;
}

// Splits the stored list: "/a/\n/b/\n" gives /a/ and /b/, and a last line without a line feed
// counts too. When nothing was stored it falls back on ManPageRoots, which starts the manpath
// process.
std::vector<std::string> rootsOf(const BookArchives& archives) {
    const std::optional<std::string> stored = archives.File(ManPageBook::kScheme, kRootsKey);
    if (!stored) return ManPageRoots();
    std::vector<std::string> roots;
    std::size_t start = 0;
    while (start < stored->size()) {
        const std::size_t end = stored->find('\n', start);
        roots.push_back(stored->substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return roots;
}

// Escapes UTF-8 text for use between tags or inside a quoted attribute.
QString html(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toHtmlEscaped();
}

struct Wanted {
    std::string name;
    std::string section;
    // "C": the original; a language: its translation; empty: the reader's
    // language first.
    std::string language;
};

// Takes "man:printf(3)?lang=C" apart into printf, 3 and C. The path is fully decoded first, so the
// percent-encoding that PagePath puts in is undone before the name is parsed. Without a lang item
// the language stays empty.
std::optional<Wanted> wantedOf(const QUrl& address) {
    const QByteArray path = address.path(QUrl::FullyDecoded).toUtf8();
    const auto page = ManPageBook::ParsePageName(path.toStdString());
    if (!page) return std::nullopt;
    const QString language = QUrlQuery(address).queryItemValue(QStringLiteral("lang"));
    return Wanted{page->first, page->second, language.toStdString()};
}

// The file to show, and the counterpart that ReadPage offers as a link.
struct Chosen {
    ManPageLocation location;
    bool translated;
    std::optional<ManPageLocation> other;  // the page in the other language
};

// Looks for both versions even when the first would do, because the one not chosen becomes
// `other`. The wish is only a preference: lang=C for a page that exists only as a translation
// still gives the translation, with `other` empty.
std::optional<Chosen> choose(const Wanted& wanted, const std::vector<std::string>& roots) {
    const std::string language = ManLanguage();
    std::optional<ManPageLocation> translation =
        LocateManPage(roots, language, wanted.name, wanted.section, true);
    std::optional<ManPageLocation> original = LocateManPage(roots, language, wanted.name, wanted.section, false);
    // Any value but "C" means the translation. The value itself selects no folder: both lookups
    // use the reader's language from ManLanguage.
    const bool preferTranslation = wanted.language.empty() || wanted.language != "C";
    if (translation && (preferTranslation || !original)) return Chosen{*translation, true, original};
    if (original) return Chosen{*original, false, translation};
    return std::nullopt;
}

// A whole page around its body: the body is joined as bytes, since a
// rendered page can be large and is UTF-8 already.
BookPage pageShell(const QString& title, const QString& header, std::string_view body, const QString& language) {
    // One arg call fills in all four values, so a "%1" inside a title or the style is not taken
    // for a placeholder. Title, header and body go in as they are: callers pass them as finished
    // HTML.
    const QByteArray head =
        QStringLiteral("<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%2</title><style>%3</style></head><body>"
                       "<header class=\"page-header\">%4</header><main class=\"man\">")
            .arg(language, title, QString::fromUtf8(kManPageStyle), header)
            .toUtf8();
    QByteArray page;
    // The closing tags take 21 bytes, so the spare 32 let the page be put together without a
    // second allocation.
    page.reserve(head.size() + qsizetype(body.size()) + 32);
    page += head;
    page.append(body.data(), qsizetype(body.size()));
    page += "</main></body></html>";
    return BookPage{std::move(page), QByteArrayLiteral("text/html;charset=utf-8")};
}

// The book's top page: its chapters, and what is missing when mandoc is.
BookPage homePage() {
    // The links lead to the intro page of sections 1 to 8. ChapterName gives their labels, so they
    // read like the chapters of the outline.
    QString body = QStringLiteral("<h1>%1</h1>").arg(html(ManPageBook::kCaption));
    if (FindProgram("mandoc").empty())
        body += QStringLiteral("<p class=\"notice\">%1</p>").arg(html(ManMandocMissing()));
    body += QStringLiteral("<p>この本は、このコンピューターに入っているマニュアルページです。"
                           "左の目次から選ぶか、検索欄に名前 (printf、open(2) など) を入れてください。</p><ul>");
    for (const char* section : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        body += QStringLiteral("<li><a href=\"man:intro(%1)\">%2</a></li>")
                    .arg(QLatin1String(section), html(ManPageBook::ChapterName(section)));
    }
    body += QStringLiteral("</ul>");
    const QByteArray text = body.toUtf8();
    return pageShell(html(ManPageBook::kCaption), html(ManPageBook::kCaption),
                     std::string_view(text.data(), std::size_t(text.size())), QStringLiteral("ja"));
}

}  // namespace

std::vector<std::string> ManPageBook::OwnRoots() {
    // Asking manpath takes a process: that waits for discovery, on a worker.
    return {};
}

// An empty `given` stands for the system's own trees. Roots without section folders are dropped,
// and when none is left the scan comes back empty, so there is no book at all.
CatalogScan ManPageBook::Discover(const std::vector<std::string>& given, BookContext& context) {
    CatalogScan scan;
    std::vector<std::string> roots;
    for (const std::string& root : given.empty() ? ManPageRoots() : given) {
        if (HasManSections(root)) roots.push_back(root);
    }
    if (roots.empty()) return scan;
    // The pages themselves are found when the book is read, on a worker:
    // listing it costs nothing.
    context.archives.Add(kScheme, kRootsKey, joined(roots));
    // One item however many roots there are; the first root stands for the folder of the whole
    // book.
    scan.items.push_back(Describe(roots.front(), kStem, kStem, context));
    return scan;
}

// The parameters after the folder are ignored, since there is a single book with a fixed stem and
// caption. Its path is the constant that Owns compares with.
CatalogItem ManPageBook::Describe(const std::string& folder, const std::string&, const std::string&, BookContext&) {
    return CatalogItem{kStem, kBookPath, folder, kCaption, kStem};
}

std::vector<std::string> ManPageBook::SourceFolders(const CatalogItem&, BookContext& context) {
    std::vector<std::string> folders;
    for (const std::string& root : rootsOf(context.archives)) {
        // Names are appended to `base` directly, so it has to end in a slash.
        const std::string base = NormalFolder(root);
        folders.push_back(base);
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(
                 base, std::filesystem::directory_options::skip_permission_denied, ignoredError())) {
            if (!entry.is_directory(ignoredError())) continue;
            const std::string name = entry.path().filename().string();
            folders.push_back(base + name + "/");
            // A section folder such as man1/ holds pages and is not searched further. Other
            // folders, such as ja/, are opened for the section folders inside them.
            if (name.starts_with("man")) continue;
            for (const std::filesystem::directory_entry& inner : std::filesystem::directory_iterator(
                     entry.path(), std::filesystem::directory_options::skip_permission_denied, ignoredError())) {
                if (inner.is_directory(ignoredError()) && inner.path().filename().string().starts_with("man"))
                    folders.push_back(base + name + "/" + inner.path().filename().string() + "/");
            }
        }
    }
    // Directory order is arbitrary; sorting makes the same set of folders give the same list each
    // time.
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool ManPageBook::Owns(const CatalogItem& item) {
    return item.path == kBookPath;
}

namespace {

// What a page of a section is, for search: system calls and library
// functions are a programmer's functions ("printf(3)" is the C function,
// "printf(1)" the command, which the book does not type), with the types,
// headers and constants of section 3.
EntryKind KindOfSection(std::string_view section) {
    // Only sections starting with 2 or 3 get a kind: "3type" leaves the suffix "type" and is a
    // Type, "3p" has no special suffix and is a Function, "1" is Unknown.
    if (section.empty() || (section[0] != '2' && section[0] != '3')) return EntryKind::Unknown;
    const std::string_view suffix = section.substr(1);
    if (suffix == "type") return EntryKind::Type;
    if (suffix == "head") return EntryKind::Module;
    if (suffix == "const") return EntryKind::Constant;
    return EntryKind::Function;
}

}  // namespace

std::unique_ptr<SiteContent> ManPageBook::Load(const CatalogItem&, BookContext& context) {
    const std::vector<std::string> roots = rootsOf(context.archives);
    const ManPageList list = FindManPages(roots, ManLanguage(), ManNameCacheFile(), context.stop);
    // A walk that was stopped returns a list without pages. The flag has to be looked at before
    // the outline is built, or an interrupted load would pass for an empty book.
    if (context.stop != nullptr && *context.stop) throw EBookError(kBookPath, book_reason::Stopped());
    BookOutline outline;
    outline.builder().Reserve(list.pages.size() + 16, list.pages.size() * 64);
    char chapter = 0;
    std::string entry;
    for (const ManPageEntry& page : list.pages) {
        // The pages arrive sorted by the first character of their section, so each change of it
        // starts a new chapter, and 3, 3p and 3ssl share one. The initial 0 means that no chapter
        // is open yet.
        if (page.section[0] != chapter) {
            if (chapter != 0) outline.Close();
            chapter = page.section[0];
            outline.Open(ChapterName(page.section), std::nullopt);
        }
        entry = page.name + "(" + page.section + ")";
        if (!page.description.empty()) entry += " — " + page.description;
        // The entry is closed at once because a page has no children.
        outline.Open(entry, PagePath(page.name, page.section), KindOfSection(page.section));
        outline.Close();
    }
    auto content = outline.Finish({}, {});
    content->caption = kCaption;
    // This address has an empty path, which ReadPage answers with the home page.
    content->homeUrl = kBookPath;
    content->baseUrl = kBookPath;
    return content;
}

// Tells two failures apart: an address that is not of the form NAME(SECTION) gives nothing, while
// a well-formed one without a page behind it throws, so that the reader sees a message.
std::optional<BookPage> ManPageBook::ReadPage(const QUrl& address, const BookArchives& archives, std::uint64_t limit) {
    if (address.path().isEmpty()) return homePage();
    const std::optional<Wanted> wanted = wantedOf(address);
    if (!wanted) return std::nullopt;
    const std::optional<Chosen> chosen = choose(*wanted, rootsOf(archives));
    const std::string title = wanted->name + "(" + wanted->section + ")";
    if (!chosen) throw EBookError(title, "このマニュアルページはありません");
    const ManPageFile file =
        ResolveManPage(chosen->location.file, chosen->location.tree, std::min<std::uint64_t>(limit, kMaxManPageBytes));
    if (LooksBinary(file.text)) throw EBookError(chosen->location.file, man_reason::Binary());
    // True only for a page from a translated tree when the reader's language is exactly "ja"; an
    // original is decoded without it.
    const bool japanese = chosen->translated && ManLanguage() == "ja";
    const std::string text = ManTextToUtf8(file.text, japanese);
    const std::string fragment = RenderManPage(file, text, chosen->location.tree);

    QString header = QStringLiteral("<a href=\"man:\">%1</a> › <span class=\"category\">%2</span>")
                         .arg(html(kCaption), html(ChapterName(wanted->section)));
    // The link asks for the version not shown: "C" from a translation, the reader's language from
    // an original. choose reads any value but "C" as a wish for the translation, so the link works
    // in both directions.
    if (chosen->other) {
        const QString link = QStringLiteral("man:%1?lang=%2")
                                 .arg(QString::fromStdString(PagePath(wanted->name, wanted->section)),
                                      chosen->translated ? QStringLiteral("C")
                                                         : QString::fromStdString(ManLanguage()));
        header += QStringLiteral("<span class=\"other-language\"><a href=\"%1\">%2</a></span>")
                      .arg(link.toHtmlEscaped(), chosen->translated ? QStringLiteral("原文 (英語) を見る")
                                                                    : QStringLiteral("翻訳を見る"));
    }
    const QString language = chosen->translated ? QString::fromStdString(ManLanguage()) : QStringLiteral("en");
    return pageShell(html(title), header, fragment,
                     language);
}

// Picks the file as ReadPage does, so search sees the version that opens by default, but a missing
// page gives nothing instead of an error.
std::optional<BookPage> ManPageBook::ReadText(const QUrl& address, const BookArchives& archives,
                                              std::uint64_t limit) {
    const std::optional<Wanted> wanted = wantedOf(address);
    if (!wanted) return std::nullopt;
    const std::optional<Chosen> chosen = choose(*wanted, rootsOf(archives));
    if (!chosen) return std::nullopt;
    const ManPageFile file =
        ResolveManPage(chosen->location.file, chosen->location.tree, std::min<std::uint64_t>(limit, kMaxManPageBytes));
    // A page that is another one's text (fprintf(3), a ".so" to printf(3);
    // a link) is searched as that one: its words would only repeat the hit.
    const std::string real = std::filesystem::path(file.path).filename().string();
    // file.path is the file the text finally came from. If fprintf(3) leads to printf.3.gz, the
    // name parsed here is printf, which differs from the one wanted, and the page is left out.
    const std::optional<ManFileName> own = ParseManFileName(real, wanted->section[0]);
    if (!own || own->name != wanted->name || own->section != wanted->section) return std::nullopt;
    if (LooksBinary(file.text)) throw EBookError(chosen->location.file, man_reason::Binary());
    const bool japanese = chosen->translated && ManLanguage() == "ja";
    const std::string text = ManTextToUtf8(file.text, japanese);
    std::string title = wanted->name + "(" + wanted->section + ")";
    const std::string description = ManDescription(text);
    if (!description.empty()) title += " — " + description;
    QByteArray page;
    page.reserve(qsizetype(text.size()) + 256);
    page += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
    page += html(title).toUtf8();
    page += "</title></head><body>";
    for (const ManTextBlock& block : ManPageFullText(text)) {
        page += block.heading ? "<h2>" : "<p>";
        page += html(block.text).toUtf8();
        page += block.heading ? "</h2>\n" : "</p>\n";
    }
    page += "</body></html>";
    return BookPage{std::move(page), QByteArrayLiteral("text/html;charset=utf-8")};
}

// Gives the path as it was located, before links or ".so" requests are followed.
std::optional<std::string> ManPageBook::PageFile(const QUrl& address, const BookArchives& archives) {
    const std::optional<Wanted> wanted = wantedOf(address);
    if (!wanted) return std::nullopt;
    const std::optional<Chosen> chosen = choose(*wanted, rootsOf(archives));
    if (!chosen) return std::nullopt;
    return chosen->location.file;
}

std::string ManPageBook::ChapterName(const std::string& section) {
    static const char* const kNames[] = {"ユーザーコマンド",       "システムコール",   "ライブラリ関数",
                                         "デバイスと特殊ファイル", "ファイルの書式と規約", "ゲーム",
                                         "概要・規約・その他",     "システム管理コマンド", "カーネルルーチン"};
    // Only the first character counts: "3ssl" takes index '3' - '1' = 2 of the names. An empty
    // section becomes "?", and whatever is not 1 to 9 gets the general form below.
    const char first = section.empty() ? '?' : section[0];
    if (first >= '1' && first <= '9') return std::string(1, first) + " " + kNames[first - '1'];
    return "セクション " + std::string(1, first);
}

std::string ManPageBook::PagePath(const std::string& name, const std::string& section) {
    return ManPagePath(name, section);
}

// In "printf(3)" the size is 9 and the parenthesis is at 6, so the section is the 9 - 6 - 2 = 1
// character from 7 on. The search runs from the end, so a name may hold parentheses itself:
// "a(b)(3)" is the page a(b).
std::optional<std::pair<std::string, std::string>> ManPageBook::ParsePageName(const std::string& text) {
    if (text.size() < 4 || text.back() != ')') return std::nullopt;
    const std::size_t open = text.rfind('(');
    // Refuses an empty name and an empty section: in "ab()" the parenthesis is at 2, and 4 > 3.
    if (open == std::string::npos || open == 0 || open + 2 > text.size() - 1) return std::nullopt;
    std::string name = text.substr(0, open);
    std::string section = text.substr(open + 1, text.size() - open - 2);
    // The section becomes part of file names in LocateManPage, so only letters, digits, "_" and
    // "+" pass. The cast matters because isalnum is undefined for negative values, which bytes of
    // UTF-8 text can have.
    for (const char c : section) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '+') return std::nullopt;
    }
    if (section.empty() || section.size() > 16) return std::nullopt;
    return std::make_pair(std::move(name), std::move(section));
}

}  // namespace morvex
