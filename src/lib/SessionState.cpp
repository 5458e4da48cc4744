/*
 * Turns the session state into line-based text and back, and keeps that text in a file. Reading
 * goes from ReadSessionFile to ParseSession, which splits the lines and hands each entry to
 * TakeEntry; one corrupt entry makes the whole result nullopt. Writing goes from WriteSessionFile
 * to FormatSession and into a temporary file that is renamed into place. Escape and Unescape must
 * stay a matching pair, and the zoom limits are the same in both directions. Nothing is kept
 * between calls.
 */
#include "SessionState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "XdgDirs.h"

namespace morvex {
namespace {

constexpr std::string_view kSessionSection = "Session";
constexpr std::string_view kZoomSection = "Zoom";
constexpr std::string_view kVisitsSection = "Visits";
constexpr std::string_view kTabsSection = "Tabs";

// Covers what would upset the line format: a line feed ends a line, '=' splits an entry, '[', ';'
// and '#' have a meaning at the start of a line, and '%' starts an escape. Bytes from 0x80 up pass
// unchanged, so UTF-8 text stays as it is.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' ||
           c == '#' || c == ' ';
}

std::string Escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c)) {
            out += '%';
            // The two halves of the byte pick the digits: '=' is 0x3D, so kHex[3] and kHex[13]
            // give "%3D".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Accepts more than Escape writes: lower-case digits and bare blanks or brackets pass. A raw
// control byte or a broken escape gives nullopt.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return std::nullopt;
        if (c != '%') {
            out += text[i];
            continue;
        }
        // In "a%4" the '%' stands at 1, and 3 - 1 = 2 is below 3, so the text is refused before
        // text[i + 2] could be read past the end.
        if (text.size() - i < 3) return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<int> ZoomValue(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "100x" would pass as 100
    // without the comparison of `end`. Empty text is an error already.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < kMinZoomPercent || value > kMaxZoomPercent) return std::nullopt;
    return value;
}

std::optional<std::size_t> TabNumber(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The upper limit also bounds the resize in TakeTabEntry, which takes its size from a number
    // in the file.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxSessionTabs)
        return std::nullopt;
    return value;
}

// "Current=N" or "N.Page=…", "N.Zoom=…", "N.Site=…"; other keys are for
// later versions.
bool TakeTabEntry(std::string_view key, std::string_view value, SessionState& state) {
    if (key == "Current") {
        const auto number = TabNumber(value);
        if (!number) return false;
        state.currentTab = *number - 1;
        return true;
    }
    const std::size_t dot = key.find('.');
    if (dot == std::string_view::npos) return true;
    const auto number = TabNumber(key.substr(0, dot));
    if (!number) return false;
    // Entries may come in any order: "3.Page=a" as the first one makes three tabs, and the other
    // two keep their defaults until their own entries arrive.
    if (state.tabs.size() < *number) state.tabs.resize(*number);
    SessionTab& tab = state.tabs[*number - 1];
    const std::string_view field = key.substr(dot + 1);
    if (field == "Zoom") {
        const auto percent = ZoomValue(value);
        if (!percent) return false;
        tab.zoomPercent = *percent;
        return true;
    }
    // A field of an unknown name is ignored, yet its value must still unescape or the entry counts
    // as corrupt.
    const auto text = Unescape(value);
    if (!text) return false;
    if (field == "Page") tab.address = *text;
    if (field == "Site") tab.site = *text;
    return true;
}

// One "key=value" line of the section it stands in; false when it is corrupt.
bool TakeEntry(std::string_view section, std::string_view key, std::string_view value,
               SessionState& state) {
    if (section == kSessionSection) {
        const auto text = Unescape(value);
        if (!text) return false;
        if (key == "Site") state.site = *text;
        if (key == "Page") state.page = *text;
        return true;
    }
    if (section == kZoomSection) {
        const auto name = Unescape(key);
        const auto percent = ZoomValue(value);
        if (!name || name->empty() || !percent) return false;
        state.zoomPercent[*name] = *percent;
    }
    if (section == kTabsSection) return TakeTabEntry(key, value, state);
    if (section == kVisitsSection) {
        const auto address = Unescape(key);
        const auto title = Unescape(value);
        if (!address || address->empty() || !title) return false;
        // Visits keep the order of the file, repeats included, whereas a repeated zoom name
        // overwrites the earlier percent.
        state.visits.push_back({*address, *title});
    }
    return true;
}

}  // namespace

std::optional<SessionState> ParseSession(std::string_view text) {
    if (text.size() > kMaxSessionFileSize) return std::nullopt;
    SessionState state;
    // Points into the caller's text; remove_prefix moves only the view, so the name stays valid
    // for the lines that follow.
    std::string_view section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // "[]" passes and leaves the section empty, so an entry directly below it is refused
            // like one before the first header.
            if (line.back() != ']' || line.size() < 2) return std::nullopt;
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || section.empty()) return std::nullopt;
        if (!TakeEntry(section, line.substr(0, equals), line.substr(equals + 1), state))
            return std::nullopt;
    }
    return state;
}

std::string FormatSession(const SessionState& state) {
    std::string text = "[Session]\n";
    text += "Site=" + Escape(state.site) + "\n";
    text += "Page=" + Escape(state.page) + "\n";
    text += "[Zoom]\n";
    for (const auto& [site, percent] : state.zoomPercent) {
        // TakeEntry would refuse such an entry and ParseSession the whole text with it, so it is
        // left out here.
        if (site.empty() || percent < kMinZoomPercent || percent > kMaxZoomPercent) continue;
        text += Escape(site) + "=" + std::to_string(percent) + "\n";
    }
    if (!state.visits.empty()) {
        text += "[Visits]\n";
        for (const SessionVisit& visit : state.visits) {
            if (!visit.address.empty()) text += Escape(visit.address) + "=" + Escape(visit.title) + "\n";
        }
    }
    if (state.tabs.empty()) return text;
    text += "[Tabs]\n";
    // The file counts tabs from 1. With three tabs and currentTab 5, min(5, 2) + 1 writes 3. The
    // return above keeps size() - 1 from wrapping round.
    text += "Current=" + std::to_string(std::min(state.currentTab, state.tabs.size() - 1) + 1) + "\n";
    for (std::size_t i = 0; i < state.tabs.size() && i < kMaxSessionTabs; ++i) {
        const SessionTab& tab = state.tabs[i];
        const std::string n = std::to_string(i + 1);
        text += n + ".Page=" + Escape(tab.address) + "\n";
        // Clamped rather than left out as in [Zoom], since the tab itself has to stay.
        text += n + ".Zoom=" + std::to_string(std::clamp(tab.zoomPercent, kMinZoomPercent, kMaxZoomPercent)) + "\n";
        if (!tab.site.empty()) text += n + ".Site=" + Escape(tab.site) + "\n";
    }
    return text;
}

std::string SessionPath() {
    return MorvexFolder(XdgStateHome()) + "session.ini";
}

std::optional<SessionState> ReadSessionFile(const std::string& path) {
    // Not blocking on a FIFO, not following the file into a device.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string text;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) <= kMaxSessionFileSize;
    if (ok) {
        // Room for the file as it is and a byte more, to see it end; a file
        // that grows meanwhile gets more, up to one byte over the limit. Not
        // the limit at once: filling a megabyte held up the window's start.
        text.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t filled = 0;
        // For a 100-byte file the buffer holds 101: one read gives 100, the next gives 0 and ends
        // the loop. If 101 arrive, the file has grown and the buffer doubles to 202. At one byte
        // over the limit it grows no more, and ParseSession refuses the text by its size.
        while (filled < text.size()) {
            const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
            if (got > 0 && filled + std::size_t(got) == text.size() && text.size() <= kMaxSessionFileSize) {
                filled += static_cast<std::size_t>(got);
                text.resize(std::min(text.size() * 2, kMaxSessionFileSize + 1));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
        text.resize(filled);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return ParseSession(text);
}

bool WriteSessionFile(const std::string& path, const SessionState& state) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeFolders(path.substr(0, slash + 1))) return false;
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // writes the final name into this string, which rename and unlink use later.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    const std::string text = FormatSession(state);
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure; otherwise the loop might never end.
        ok = put > 0;
        if (ok) written += static_cast<std::size_t>(put);
    }
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failure. The rename comes
    // only once the data is flushed and closed, so `path` keeps its old text until the new one is
    // complete.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace morvex
