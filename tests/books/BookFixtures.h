#pragma once

// What the book tests share: temporary folders (from the core tests), the
// outline as text, gzip files cut where a test wants them, and the two tools
// that make Qt help and CHM files, run when they are installed.

#include <sqlite3.h>
#include <zlib.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "../core/TestFiles.h"
#include "EntryTable.h"
#include "Outline.h"
#include "SiteProvider.h"

namespace morvex::test {

using Strings = std::vector<std::string>;

// Node texts in walk order, indented by depth, entries followed by "=" and
// their path as the entry table has it.
inline Strings Walk(const SiteContent& content) {
    Strings lines;
    const Outline& outline = content.outline;
    std::size_t entry = 0;
    for (NodeId n = outline.first(); n != kNoNode; n = outline.next(n)) {
        std::string line = std::string(outline.depth(n), ' ') + std::string(outline.text(n));
        if (outline.imageIndex(n) == 1) {
            while (entry < content.entries.size() && content.entries.node(entry) < n) ++entry;
            if (entry < content.entries.size() && content.entries.node(entry) == n)
                line += "=" + std::string(content.entries.path(entry));
        }
        lines.push_back(line);
    }
    return lines;
}

// Runs SQL statements on a new SQLite file; throws when one fails.
inline void MakeDatabase(const std::string& path, const std::vector<std::string>& statements) {
    sqlite3* db = nullptr;
    std::string failure;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) failure = "cannot make " + path;
    // One transaction and no syncing: a fixture is written once and thrown away.
    std::vector<std::string> all = {"PRAGMA synchronous = OFF", "BEGIN"};
    all.insert(all.end(), statements.begin(), statements.end());
    all.push_back("COMMIT");
    for (const std::string& statement : all) {
        char* message = nullptr;
        if (failure.empty() && sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            failure = statement + ": " + (message ? message : "?");
        sqlite3_free(message);
    }
    sqlite3_close(db);
    if (!failure.empty()) throw std::runtime_error(failure);
}

// zlib streams and Qt help pages, for books whose compressed data lies.
inline std::string Deflate(const std::string& bytes) {
    uLongf size = ::compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (::compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                    uLong(bytes.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// As qCompress stores it: a big-endian length (here whatever the test says),
// then the zlib stream.
inline std::string Stored(quint32 claimed, const std::string& stream) {
    char head[4];
    qToBigEndian(claimed, head);
    return std::string(head, 4) + stream;
}

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A Qt help file made by hand (namespace org.example.hostile, folder doc),
// holding each page's stored bytes as given.
inline std::string MakeQtHelpFile(const TempFolder& dir, const std::vector<std::pair<std::string, std::string>>& pages) {
    const std::string path = dir / "hostile.qch";
    std::vector<std::string> statements = {
        "CREATE TABLE NamespaceTable (Id INTEGER PRIMARY KEY, Name TEXT)",
        "CREATE TABLE FolderTable (Id INTEGER PRIMARY KEY, Name TEXT, NamespaceId INTEGER)",
        "CREATE TABLE FileNameTable (FolderId INTEGER, Name TEXT, FileId INTEGER, Title TEXT)",
        "CREATE TABLE FileDataTable (Id INTEGER PRIMARY KEY, Data BLOB)",
        "INSERT INTO NamespaceTable VALUES (1, 'org.example.hostile')",
        "INSERT INTO FolderTable VALUES (1, 'doc', 1)",
    };
    int id = 0;
    for (const auto& [name, stored] : pages) {
        ++id;
        statements.push_back("INSERT INTO FileNameTable VALUES (1, '" + name + "', " + std::to_string(id) + ", '')");
        statements.push_back("INSERT INTO FileDataTable VALUES (" + std::to_string(id) + ", X'" + Hex(stored) + "')");
    }
    test::MakeDatabase(path, statements);
    return path;
}

// Writes `bytes` gzip-compressed; with `keep` set, only the first `keep`
// bytes of the compressed file stay, as a download cut short leaves it.
inline void WriteGzip(const std::string& path, const std::string& bytes, std::size_t keep = std::string::npos) {
    gzFile file = ::gzopen(path.c_str(), "wb9");
    ::gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    ::gzclose(file);
    if (keep != std::string::npos) writeBytes(path, readBytes(path).substr(0, keep));
}

// Runs a tool in `folder`; false (with its output in `output`) when it is
// missing or fails.
inline bool RunTool(const std::string& program, const QStringList& arguments, const std::string& folder,
                    std::string* output = nullptr) {
    if (program.empty()) return false;
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), arguments);
    const bool finished = process.waitForFinished(60000);
    if (output != nullptr) *output = process.readAll().toStdString();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The tools, as the build found them, or else where Qt and the system keep
// them; empty when they are not installed.
inline const std::string& QhelpgeneratorPath() {
#ifdef MORVEX_QHELPGENERATOR
    static const std::string path = MORVEX_QHELPGENERATOR;
#else
    static const std::string path = [] {
        const QString tool = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/qhelpgenerator";
        return QFileInfo(tool).isExecutable() ? tool.toStdString() : std::string();
    }();
#endif
    return path;
}

inline const std::string& ChmcmdPath() {
#ifdef MORVEX_CHMCMD
    static const std::string path = MORVEX_CHMCMD;
#else
    static const std::string path = QStandardPaths::findExecutable("chmcmd").toStdString();
#endif
    return path;
}

// A 1×1 PNG picture.
inline std::string TinyPng() {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
        0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00,
        0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
        0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

// The pages of the small books below: a page that shows a picture and uses a
// style sheet, and a chapter with an anchor.
inline void WriteBookPages(const std::string& folder) {
    std::filesystem::create_directories(folder + "sub");
    std::filesystem::create_directories(folder + "img");
    writeBytes(folder + "index.html",
               "<html><head><title>Tiny</title><link rel=\"stylesheet\" href=\"style.css\"></head>"
               "<body><img id=\"dot\" src=\"img/dot.png\" width=\"20\" height=\"20\">"
               "<p>Tiny manual <a href=\"sub/chapter.html\">chapter</a></p></body></html>\n");
    writeBytes(folder + "sub/chapter.html",
               "<html><body><h1 id=\"op\">operator=</h1><a href=\"../index.html\">back</a></body></html>\n");
    writeBytes(folder + "style.css", "body { color: rgb(1, 2, 3); }\n");
    writeBytes(folder + "img/dot.png", TinyPng());
}

// tiny.qch (namespace org.example.tiny, folder "doc") made by qhelpgenerator
// in `dir`; empty when the tool is not installed.
inline std::string MakeQtHelpBook(const TempFolder& dir, const std::string& name = "tiny") {
    if (QhelpgeneratorPath().empty()) return {};
    const std::string work = dir.path() + name + "-source/";
    std::filesystem::create_directories(work);
    WriteBookPages(work);
    writeBytes(work + name + ".qhp", R"(<?xml version="1.0" encoding="UTF-8"?>
<QtHelpProject version="1.0">
  <namespace>org.example.)" + name + R"(</namespace>
  <virtualFolder>doc</virtualFolder>
  <filterSection>
    <toc>
      <section title="Tiny Manual" ref="index.html">
        <section title="Chapter" ref="sub/chapter.html">
          <section title="Escape" ref="../../outside.html"/>
        </section>
      </section>
    </toc>
    <keywords>
      <keyword name="operator=" id="tiny::operator=" ref="sub/chapter.html#op"/>
      <keyword name="operator=" id="tiny::v1::operator=" ref="sub/chapter.html#op"/>
      <keyword name="dot" id="tiny::dot" ref="index.html#dot"/>
    </keywords>
    <files>
      <file>index.html</file>
      <file>sub/chapter.html</file>
      <file>img/dot.png</file>
      <file>style.css</file>
    </files>
  </filterSection>
</QtHelpProject>
)");
    std::string output;
    const std::string qch = dir.path() + name + ".qch";
    if (!RunTool(QhelpgeneratorPath(), {QString::fromStdString(name + ".qhp"), "-o", QString::fromStdString(qch)},
                 work, &output))
        throw std::runtime_error("qhelpgenerator failed: " + output);
    return qch;
}

// tiny.chm made by chmcmd in `dir`; empty when the tool is not installed.
inline std::string MakeChmBook(const TempFolder& dir, const std::string& name = "tiny") {
    if (ChmcmdPath().empty()) return {};
    const std::string work = dir.path() + name + "-source/";
    std::filesystem::create_directories(work);
    WriteBookPages(work);
    writeBytes(work + name + ".hhp", "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=" + name +
                                         ".chm\nContents file=" + name + ".hhc\nIndex file=" + name +
                                         ".hhk\nDefault topic=index.html\nTitle=Tiny CHM\n"
                                         "Language=0x409 English (United States)\n\n[FILES]\nindex.html\n"
                                         "sub/chapter.html\nimg/dot.png\nstyle.css\n");
    const auto item = [](const char* title, const char* local) {
        return std::string("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"") + title +
               "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\n";
    };
    writeBytes(work + name + ".hhc", "<HTML><BODY>\n<OBJECT type=\"text/site properties\"></OBJECT>\n<UL>\n" +
                                         item("Tiny Manual", "index.html") + "<UL>\n" +
                                         item("Chapter", "sub/chapter.html") + "<UL>\n" +
                                         item("Escape", "../../outside.html") + "</UL>\n</UL>\n" +
                                         item("Same file", ("ms-its:" + name + ".chm::/index.html").c_str()) +
                                         "</UL>\n</BODY></HTML>\n");
    writeBytes(work + name + ".hhk", "<HTML><BODY><UL>\n" + item("operator=", "sub/chapter.html#op") +
                                         item("dot", "index.html#dot") + "</UL></BODY></HTML>\n");
    std::string output;
    if (!RunTool(ChmcmdPath(), {QString::fromStdString(name + ".hhp")}, work, &output))
        throw std::runtime_error("chmcmd failed: " + output);
    const std::string chm = dir.path() + name + ".chm";
    std::filesystem::rename(work + name + ".chm", chm);
    return chm;
}

}  // namespace morvex::test
