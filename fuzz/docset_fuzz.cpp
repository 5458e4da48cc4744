// A docset whose index rows are of any contents, read the way the window
// reads it (DocsetReader::Load), and the link that the reader makes of each
// row (DocsetReader::EntryLink).
//
// The input's first byte chooses the index's form (bit 0: the Core Data
// tables ZTOKEN... instead of searchIndex) and whether the docset has an
// Info.plist (bit 1), whose name and index page come from the first row. The
// rest is the rows, one a line, each "name TAB type TAB path TAB anchor"
// (searchIndex has no anchor column: there the anchor is left out). The
// index is a real SQLite file, written anew for each input.
//
// Checked against a model written apart from the reader:
// - a row's link is its path without the "<dash_entry_...>" tags in front
//   (up to the first ">" each), then "#" and the anchor when there is one;
// - the outline is one category per type (an empty type is "その他") in the
//   order SQLite sorts the types (ASCII letters without regard to case, then
//   exactly), the rows of each type sorted by name the same way, then in the
//   order they were written; rows whose link leaves the Documents folder are
//   left out, and counted once in the outline failure;
// - every entry's path is clean and the address the window makes of it stays
//   in the Documents folder; the caption is the plist's name, the home page its
//   index page (or index.html) when that stays inside.

#include <sys/stat.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BookErrors.h"
#include "BookFuzzSupport.h"
#include "BookPaths.h"
#include "DocsetReader.h"

namespace {

constexpr std::size_t kMaxRows = 48;

struct Row {
    std::string name, type, path, anchor;
    bool hasAnchor = false;  // a NULL in the Core Data form otherwise
    std::size_t order = 0;
};

// Text as the index holds it: valid UTF-8 without NULs (a NUL ends the text
// for SQLite's NOCASE, which the model does not follow there).
std::string Text(std::string_view bytes) {
    QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    text.remove(QChar(0));
    return text.toStdString();
}

std::vector<Row> ParseRows(std::string_view text) {
    std::vector<Row> rows;
    for (const std::string_view line : fuzz::SplitAt(text, '\n')) {
        if (rows.size() == kMaxRows) break;
        const std::vector<std::string_view> fields = fuzz::SplitAt(line, '\t');
        Row row;
        row.name = Text(fields[0]);
        if (fields.size() > 1) row.type = Text(fields[1]);
        if (fields.size() > 2) row.path = Text(fields[2]);
        if (fields.size() > 3) {
            row.anchor = Text(fields[3]);
            row.hasAnchor = true;
        }
        row.order = rows.size();
        rows.push_back(std::move(row));
    }
    return rows;
}

QVariant Value(const std::string& text) {
    // An empty QString that is not null: a null one would be stored as NULL.
    return QVariant(QString::fromStdString(text).isNull() ? QStringLiteral("") : QString::fromStdString(text));
}

// --- The docset on disk -----------------------------------------------------

struct Docset {
    std::string root;  // NAME.docset/
    std::string index;
    std::string plist;
    std::string documents;
};

const Docset& TheDocset() {
    static const Docset docset = [] {
        static fuzz::ScratchFile scratch("unused");
        Docset made;
        // Removed at the end of the run, before the scratch folder is.
        static struct Tree {
            std::string root;
            ~Tree() { std::filesystem::remove_all(root); }
        } tree{scratch.folder + "Fuzz.docset/"};
        made.root = scratch.folder + "Fuzz.docset/";
        made.documents = made.root + "Contents/Resources/Documents/";
        made.index = made.root + "Contents/Resources/docSet.dsidx";
        made.plist = made.root + "Contents/Info.plist";
        std::filesystem::create_directories(made.documents);
        return made;
    }();
    return docset;
}

void Exec(QSqlQuery& query, const QString& statement, const std::vector<QVariant>& values = {}) {
    FUZZ_CHECK(query.prepare(statement));
    for (const QVariant& value : values) query.addBindValue(value);
    FUZZ_CHECK(query.exec());
}

void WriteIndex(const std::string& path, const std::vector<Row>& rows, bool coreData) {
    ::unlink(path.c_str());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz-writer"));
        db.setDatabaseName(QString::fromStdString(path));
        FUZZ_CHECK(db.open());
        QSqlQuery query(db);
        Exec(query, QStringLiteral("PRAGMA journal_mode = OFF"));
        FUZZ_CHECK(db.transaction());
        if (!coreData) {
            Exec(query, QStringLiteral("CREATE TABLE searchIndex(id INTEGER PRIMARY KEY, name TEXT, type TEXT, path TEXT)"));
            for (const Row& row : rows) {
                Exec(query, QStringLiteral("INSERT INTO searchIndex(name, type, path) VALUES (?, ?, ?)"),
                     {Value(row.name), Value(row.type), Value(row.path)});
            }
        } else {
            Exec(query, QStringLiteral("CREATE TABLE ZTOKEN (Z_PK INTEGER PRIMARY KEY, ZTOKENNAME VARCHAR, "
                                       "ZTOKENTYPE INTEGER, ZMETAINFORMATION INTEGER)"));
            Exec(query, QStringLiteral("CREATE TABLE ZTOKENTYPE (Z_PK INTEGER PRIMARY KEY, ZTYPENAME VARCHAR)"));
            Exec(query, QStringLiteral("CREATE TABLE ZTOKENMETAINFORMATION (Z_PK INTEGER PRIMARY KEY, ZFILE INTEGER, "
                                       "ZANCHOR VARCHAR)"));
            Exec(query, QStringLiteral("CREATE TABLE ZFILEPATH (Z_PK INTEGER PRIMARY KEY, ZPATH VARCHAR)"));
            for (const Row& row : rows) {
                // One type, file and meta row per token; the Core Data form
                // shares them, which changes nothing that is read.
                const QVariant id = qlonglong(row.order + 1);
                Exec(query, QStringLiteral("INSERT INTO ZTOKENTYPE VALUES (?, ?)"), {id, Value(row.type)});
                Exec(query, QStringLiteral("INSERT INTO ZFILEPATH VALUES (?, ?)"), {id, Value(row.path)});
                Exec(query, QStringLiteral("INSERT INTO ZTOKENMETAINFORMATION VALUES (?, ?, ?)"),
                     {id, id, row.hasAnchor ? Value(row.anchor) : QVariant()});
                Exec(query, QStringLiteral("INSERT INTO ZTOKEN VALUES (?, ?, ?, ?)"), {id, Value(row.name), id, id});
            }
        }
        FUZZ_CHECK(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz-writer"));
}

// Characters an XML file cannot hold are left out of the plist's values.
std::string PlistText(const std::string& text) {
    QString out;
    for (const QChar c : QString::fromStdString(text)) {
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) continue;
        out += c;
    }
    return out.toStdString();
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '&') out += "&amp;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// --- The model --------------------------------------------------------------

std::string ModelLink(const Row& row, bool coreData) {
    std::string path = row.path;
    while (path.starts_with("<dash_entry_") && path.find('>') != std::string::npos) path.erase(0, path.find('>') + 1);
    if (coreData && !row.anchor.empty()) path += "#" + row.anchor;
    return path;
}

// SQLite's NOCASE: ASCII letters folded, then the bytes, the shorter first.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) { return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); };
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SortsBefore(const Row& a, const Row& b) {
    if (const int c = CompareNoCase(a.type, b.type); c != 0) return c < 0;
    if (a.type != b.type) return a.type < b.type;  // std::string compares bytes unsigned
    if (const int c = CompareNoCase(a.name, b.name); c != 0) return c < 0;
    return a.order < b.order;
}

struct Line {
    std::size_t depth;
    std::string text;
    std::optional<std::string> path;
};

void CheckContent(const morvex::SiteContent& content, std::vector<Row> rows, bool coreData,
                  const std::optional<Row>& plist) {
    const Docset& docset = TheDocset();
    const std::string base = morvex::FileFolderUrl(docset.documents);
    FUZZ_CHECK(!content.hasHeaderLine);
    FUZZ_CHECK(content.baseUrl == base);
    FUZZ_CHECK(content.caption == (plist ? PlistText(plist->name) : ""));
    const std::string indexPage = plist ? PlistText(plist->path) : "";
    const std::string home =
        morvex::ResolveBookLink(indexPage.empty() ? "index.html" : indexPage, docset.documents).value_or("index.html");
    FUZZ_CHECK(content.homeUrl == base + home);
    FUZZ_CHECK(fuzz::StaysInside(base, home));

    std::stable_sort(rows.begin(), rows.end(), SortsBefore);
    std::vector<Line> lines;
    std::size_t refused = 0;
    std::optional<std::string> type;
    for (const Row& row : rows) {
        const std::optional<std::string> path = morvex::ResolveBookLink(ModelLink(row, coreData), docset.documents);
        if (!path) {
            ++refused;
            continue;
        }
        if (type != row.type) {
            lines.push_back({0, row.type.empty() ? "その他" : row.type, std::nullopt});
            type = row.type;
        }
        lines.push_back({1, row.name, path});
    }

    const morvex::Outline& outline = content.outline;
    FUZZ_CHECK(outline.size() == lines.size());
    FUZZ_CHECK(content.entries.size() == lines.size() - std::size_t(std::count_if(lines.begin(), lines.end(),
                                                                                 [](const Line& l) { return !l.path; })));
    morvex::NodeId category = morvex::kNoNode;
    std::size_t entry = 0;
    for (morvex::NodeId node = 0; node < lines.size(); ++node) {
        const Line& line = lines[node];
        FUZZ_CHECK(outline.text(node) == line.text);
        FUZZ_CHECK(outline.depth(node) == line.depth);
        FUZZ_CHECK(outline.parent(node) == (line.depth == 0 ? morvex::kNoNode : category));
        FUZZ_CHECK(outline.imageIndex(node) == (line.path ? 1 : 0));
        if (!line.path) {
            category = node;
            continue;
        }
        FUZZ_CHECK(content.entries.node(entry) == node);
        FUZZ_CHECK(content.entries.path(entry) == *line.path);
        FUZZ_CHECK(fuzz::IsCleanPath(*line.path));
        FUZZ_CHECK(fuzz::StaysInside(base, *line.path));
        ++entry;
    }

    FUZZ_CHECK(static_cast<bool>(content.outlineFailure) == (refused > 0));
    if (content.outlineFailure) {
        try {
            std::rethrow_exception(content.outlineFailure);
        } catch (const morvex::EBookLinksOutside& failure) {
            FUZZ_CHECK(failure.count() == refused);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool coreData = data[0] & 1;
    const bool withPlist = data[0] & 2;
    const std::vector<Row> rows = ParseRows(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    // The reader's link of each row, on its own.
    for (const Row& row : rows) {
        const std::string link = morvex::DocsetReader::EntryLink(row.path, coreData ? row.anchor : "");
        FUZZ_CHECK(link == ModelLink(row, coreData));
    }

    const Docset& docset = TheDocset();
    std::optional<Row> plist;
    ::unlink(docset.plist.c_str());
    if (withPlist && !rows.empty()) {
        plist = rows.front();
        fuzz::WriteFile(docset.plist,
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleName</key><string>" + Escaped(PlistText(plist->name)) + "</string>"
                        "<key>dashIndexFilePath</key><string>" + Escaped(PlistText(plist->path)) + "</string>"
                        "</dict></plist>\n");
    }
    WriteIndex(docset.index, rows, coreData);

    const std::unique_ptr<morvex::SiteContent> content = morvex::DocsetReader::Load(docset.root);
    CheckContent(*content, rows, coreData, plist);
    return 0;
}
