// The settings file of any contents, the way the main window uses it: restore
// the window from it, save the window into it, restore and save once more.
//
// Checked against a model of the file format written apart from the loader
// (lines split at CR LF, CR or LF, a NUL being a byte like any other; trimmed;
// comments, empty lines and lines before the first header dropped; entries
// normalised):
// - the restored rectangle and pane width are the model's, edge by edge;
// - the first save writes exactly the model's text with WindowSize and
//   StripPos put in place, and leaves no temporary file behind;
// - restoring from the saved file gives back the window as saved;
// - a second save gives the same bytes as the first.
//

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExIniFiles.h"
#include "FuzzSupport.h"
#include "WindowSettings.h"
#include "../tests/support/FixedWindow.h"

namespace {

using morvex::Rect;
using morvex::test::FixedWindow;

// --- The model of the file -------------------------------------------------

struct Section {
    std::string name;
    std::vector<std::string> lines;
};

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && IsTrimmed(s[begin])) ++begin;
    while (end > begin && IsTrimmed(s[end - 1])) --end;
    return std::string(s.substr(begin, end - begin));
}

std::string Upper(std::string_view s) {
    std::string upper(s);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::vector<Section> ModelLoad(std::string_view bytes) {
    const std::string_view text = bytes;
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    std::vector<Section> sections;
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({Trim(line.substr(1, line.size() - 2)), {}});
        } else if (!sections.empty()) {
            const std::size_t eq = line.find('=');
            sections.back().lines.push_back(
                eq == std::string::npos ? line : Trim(line.substr(0, eq)) + "=" + Trim(line.substr(eq + 1)));
        }
    }
    return sections;
}

Section* ModelFindSection(std::vector<Section>& sections, std::string_view name) {
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        if (Upper(it->name) == Upper(name)) return &*it;
    }
    return nullptr;
}

std::string* ModelFindEntry(Section& section, std::string_view name) {
    for (auto it = section.lines.rbegin(); it != section.lines.rend(); ++it) {
        const std::size_t eq = it->find('=');
        if (eq != std::string::npos && Upper(it->substr(0, eq)) == Upper(name)) return &*it;
    }
    return nullptr;
}

std::optional<std::string> ModelRead(std::vector<Section>& sections, std::string_view name) {
    Section* section = ModelFindSection(sections, "General");
    std::string* entry = section ? ModelFindEntry(*section, name) : nullptr;
    if (entry == nullptr) return std::nullopt;
    return entry->substr(entry->find('=') + 1);
}

void ModelWrite(std::vector<Section>& sections, std::string_view name, const std::string& value) {
    Section* section = ModelFindSection(sections, "General");
    if (section == nullptr) section = &sections.emplace_back(Section{"General", {}});
    const std::string line = std::string(name) + "=" + value;
    if (std::string* entry = ModelFindEntry(*section, name)) {
        *entry = line;
    } else {
        section->lines.push_back(line);
    }
}

std::string ModelText(const std::vector<Section>& sections) {
    std::string text;
    for (const Section& section : sections) {
        text += "[" + section.name + "]\r\n";
        for (const std::string& line : section.lines) text += line + "\r\n";
        text += "\r\n";
    }
    return text;
}

int HexValue(char c) {
    const std::string_view digits = "0123456789abcdef";
    const std::size_t at = digits.find(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The integer rule, written from its description rather than from the code.
std::optional<std::int32_t> ModelInt(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    std::string_view hex;
    bool isHex = true;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        hex = s.substr(2);
    } else if (s.starts_with("$") || s.starts_with("x") || s.starts_with("X")) {
        hex = s.substr(1);
    } else {
        isHex = false;
    }
    if (isHex) {
        if (hex.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : hex) {
            if (HexValue(c) < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(HexValue(c));
            if (value >= (std::uint64_t{1} << 32)) return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > (std::int64_t{1} << 31)) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Top, left, bottom, right: three pieces cut at ",", where a piece without a
// further "," is absent and takes nothing, then whatever is left.
Rect ModelRect(std::string_view value, Rect rect) {
    std::int32_t* const edges[] = {&rect.top, &rect.left, &rect.bottom, &rect.right};
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? value.find(',') : std::string_view::npos;
        std::optional<std::string_view> piece;
        if (i == 3) {
            piece = value;
        } else if (comma != std::string_view::npos) {
            piece = value.substr(0, comma);
            value.remove_prefix(comma + 1);
        }
        if (piece) {
            if (const auto number = ModelInt(*piece)) *edges[i] = *number;
        }
    }
    return rect;
}

std::string RectText(const Rect& r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// --- Files ----------------------------------------------------------------

void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// The names in the folder besides "." and "..".
std::size_t EntriesIn(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    FUZZ_CHECK(dir != nullptr);
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        count += name != "." && name != "..";
    }
    ::closedir(dir);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile scratch("settings.ini");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WriteFile(scratch.path, bytes);

    // What the window should get.
    std::vector<Section> model = ModelLoad(bytes);
    const Rect designed{10, 20, 810, 620};
    const std::int32_t designedPane = 200;
    const std::optional<std::string> storedRect = ModelRead(model, "WindowSize");
    const Rect expectedRect = storedRect ? ModelRect(*storedRect, designed) : designed;
    const std::optional<std::string> storedPane = ModelRead(model, "StripPos");
    const std::int32_t expectedPane = storedPane ? ModelInt(*storedPane).value_or(designedPane) : designedPane;

    FixedWindow window(designed, designedPane);
    morvex::RestoreWindowSettings(window, scratch.path);
    FUZZ_CHECK(window.outerRect() == expectedRect);
    FUZZ_CHECK(window.leftPaneWidth() == expectedPane);

    // What the save should write.
    ModelWrite(model, "WindowSize", RectText(expectedRect));
    ModelWrite(model, "StripPos", std::to_string(expectedPane));
    morvex::SaveWindowSettings(window, scratch.path);  // a failure throws and is a finding
    const std::string first = ReadFile(scratch.path);
    FUZZ_CHECK(first == ModelText(model));
    FUZZ_CHECK(EntriesIn(scratch.folder) == 1);

    // Round trip: the saved file gives the same window and the same bytes.
    FixedWindow again(Rect{-1, -2, -3, -4}, -5);
    morvex::RestoreWindowSettings(again, scratch.path);
    FUZZ_CHECK(again.outerRect() == expectedRect);
    FUZZ_CHECK(again.leftPaneWidth() == expectedPane);
    morvex::SaveWindowSettings(again, scratch.path);
    FUZZ_CHECK(ReadFile(scratch.path) == first);
    FUZZ_CHECK(morvex::TMemIniFileEx(scratch.path).Text() == first);
    return 0;
}
