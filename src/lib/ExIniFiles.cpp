#include "ExIniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "Errors.h"
#include "FileDescriptor.h"
#include "stdFiles.h"

namespace morvex {
namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

// Blanks, tabs and every other control byte go; bytes of 128 and above are
// characters of the code page and stay.
bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

// The entry name of a line: the text before its first '='. A line without
// '=' has no name and is never found.
bool lineHasName(std::string_view line, std::string_view name) {
    const std::size_t eq = line.find('=');
    return eq != std::string_view::npos && sameText(line.substr(0, eq), name);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string SettingsPathFor(const std::string& programFile) {
    const std::size_t slash = programFile.rfind('/');
    const std::size_t dot = programFile.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        return programFile.substr(0, dot) + ".ini";
    }
    return programFile + ".ini";
}

std::string SettingsPath() { return SettingsPathFor(ProgramFilePath()); }

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;

    std::size_t hexFrom = 0;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hexFrom = i + 1;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexFrom = i + 2;
    }

    if (hexFrom != 0) {
        if (hexFrom == text.size()) return false;
        std::uint64_t accumulated = 0;
        for (std::size_t j = hexFrom; j < text.size(); ++j) {
            const int digit = hexDigit(text[j]);
            if (digit < 0) return false;
            accumulated = accumulated * 16 + static_cast<std::uint64_t>(digit);
            if (accumulated > UINT32_MAX) return false;
        }
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(accumulated));
        return true;
    }

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : INT32_MAX;
    std::uint64_t accumulated = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
        accumulated = accumulated * 10 + static_cast<std::uint64_t>(text[j] - '0');
        if (accumulated > limit) return false;
    }
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(accumulated)
                                               : static_cast<std::int64_t>(accumulated));
    return true;
}

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) { Load(); }

void TMemIniFile::Load() {
    // Looked at before opening: opening a FIFO could wait for a writer, and
    // opening some devices does something. Only a regular file is read.
    struct stat info {};
    if (::stat(fileName_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;

    FileDescriptor fd(::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return;  // gone in between
        throw EFOpenError(fileName_);
    }
    // What was opened may not be what was looked at, if the file was replaced
    // in between.
    if (::fstat(fd.get(), &info) != 0) throw EFOpenError(fileName_);
    if (!S_ISREG(info.st_mode)) return;

    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFOpenError(fileName_);
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    Parse(text);
}

void TMemIniFile::Parse(std::string_view text) {
    // A NUL is a byte like any other: the lines after it belong to other
    // programs or to the user and are written back as they were.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);

        if (line.empty() || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back(Section{std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        if (sections_.empty()) continue;
        std::vector<std::string>& lines = sections_.back().lines;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            lines.emplace_back(line);
        } else {
            std::string entry(trim(line.substr(0, eq)));
            entry += '=';
            entry += trim(line.substr(eq + 1));
            lines.push_back(std::move(entry));
        }
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const {
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        if (sameText(it->name, name)) return &*it;
    }
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::string TMemIniFile::ReadValue(std::string_view section, std::string_view name,
                                   std::string_view defaultValue) const {
    if (const Section* found = FindSection(section)) {
        for (auto it = found->lines.rbegin(); it != found->lines.rend(); ++it) {
            if (lineHasName(*it, name)) return it->substr(name.size() + 1);
        }
    }
    return std::string(defaultValue);
}

void TMemIniFile::WriteValue(std::string_view section, std::string_view name, std::string_view value) {
    Section* target = FindSection(section);
    if (target == nullptr) {
        sections_.push_back(Section{std::string(section), {}});
        target = &sections_.back();
    }
    std::string line(name);
    line += '=';
    line += value;
    for (auto it = target->lines.rbegin(); it != target->lines.rend(); ++it) {
        if (lineHasName(*it, name)) {
            *it = std::move(line);
            return;
        }
    }
    target->lines.push_back(std::move(line));
}

std::int32_t TMemIniFile::ReadInt(std::string_view section, std::string_view name,
                                  std::int32_t defaultValue) const {
    std::int32_t value = 0;
    return TryStrToInt(ReadValue(section, name, ""), value) ? value : defaultValue;
}

void TMemIniFile::WriteInt(std::string_view section, std::string_view name, std::int32_t value) {
    WriteValue(section, name, std::to_string(value));
}

std::string TMemIniFile::Text() const {
    std::string text;
    for (const Section& section : sections_) {
        text += '[';
        text += section.name;
        text += "]\r\n";
        for (const std::string& line : section.lines) {
            text += line;
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

void TMemIniFile::Save() const {
    ReplaceFile(fileName_, Text(), write_ ? write_ : WriteFunction(::write));
}

bool TMemIniFile::SaveFile() const {
    try {
        Save();
        return true;
    } catch (...) {
        // The old file is still in place: the rename is the last step.
        return false;
    }
}

TMemIniFileEx::TMemIniFileEx() : TMemIniFile(SettingsPath()) {}

TMemIniFileEx::TMemIniFileEx(std::string fileName) : TMemIniFile(std::move(fileName)) {}

std::int32_t TMemIniFileEx::ReadInt(std::string_view name, std::int32_t defaultValue) const {
    return ReadInt(CurrentSection, name, defaultValue);
}

void TMemIniFileEx::WriteInt(std::string_view name, std::int32_t value) {
    WriteInt(CurrentSection, name, value);
}

Rect TMemIniFileEx::ReadRect(std::string_view section, std::string_view name, const Rect& defaultRect) const {
    const std::string text = ReadValue(section, name, "");
    std::string_view rest = text;
    // Cut as NextField cuts, but over the whole value: a NUL in it is a byte
    // that is no digit, not its end.
    const auto nextPiece = [&rest]() -> std::optional<std::string_view> {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) return std::nullopt;  // no field; the rest stays
        const std::string_view piece = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
        return piece;
    };
    const std::optional<std::string_view> top = nextPiece();
    const std::optional<std::string_view> left = nextPiece();
    const std::optional<std::string_view> bottom = nextPiece();
    const std::optional<std::string_view> right = rest;

    Rect result = defaultRect;
    const auto readEdge = [](const std::optional<std::string_view>& piece, std::int32_t& edge) {
        std::int32_t value = 0;
        if (piece && TryStrToInt(*piece, value)) edge = value;
    };
    readEdge(top, result.top);
    readEdge(left, result.left);
    readEdge(bottom, result.bottom);
    readEdge(right, result.right);
    return result;
}

void TMemIniFileEx::WriteRect(std::string_view section, std::string_view name, const Rect& rect) {
    WriteValue(section, name,
               std::to_string(rect.top) + "," + std::to_string(rect.left) + "," + std::to_string(rect.bottom) +
                   "," + std::to_string(rect.right));
}

Rect TMemIniFileEx::ReadRect(std::string_view name, const Rect& defaultRect) const {
    return ReadRect(CurrentSection, name, defaultRect);
}

void TMemIniFileEx::WriteRect(std::string_view name, const Rect& rect) {
    WriteRect(CurrentSection, name, rect);
}

}  // namespace morvex
