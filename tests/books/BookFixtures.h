#pragma once

// What the book tests share: temporary folders (from the core tests), the
// outline as text, gzip files cut where a test wants them, and the two tools
// that make Qt help and CHM files, run when they are installed.

#include <zlib.h>

#include <QProcess>
#include <QStringList>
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

inline const std::string& QhelpgeneratorPath() {
    static const std::string path = MORVEX_QHELPGENERATOR;
    return path;
}

inline const std::string& ChmcmdPath() {
    static const std::string path = MORVEX_CHMCMD;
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

}  // namespace morvex::test
