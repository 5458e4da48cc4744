#include "BookPaths.h"

#include <array>
#include <vector>

namespace morvex {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (upper(tail[i]) != upper(suffix[i])) return false;
    }
    return true;
}

// A scheme is letters first, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(std::string_view link) {
    if (link.empty() || !((link[0] | 0x20) >= 'a' && (link[0] | 0x20) <= 'z')) return false;
    for (std::size_t i = 1; i < link.size(); ++i) {
        const char c = link[i];
        if (c == ':') return true;
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// A path step as a browser sees it: "%2e" is a ".", in either case.
std::string decodedDots(std::string_view step) {
    std::string out;
    for (std::size_t i = 0; i < step.size(); ++i) {
        if (step[i] == '%' && i + 2 < step.size() && step[i + 1] == '2' && (step[i + 2] | 0x20) == 'e') {
            out += '.';
            i += 2;
        } else {
            out += step[i];
        }
    }
    return out;
}

// Appends the steps of `path` to `steps`; false when ".." climbs above them.
bool addSteps(std::string_view path, std::vector<std::string_view>& steps, bool mayClimb) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view step = path.substr(start, end - start);
        const std::string plain = step.find('%') == std::string_view::npos ? std::string() : decodedDots(step);
        const std::string_view seen = plain.empty() ? step : std::string_view(plain);
        if (seen == "..") {
            if (steps.empty()) {
                if (!mayClimb) return false;
            } else {
                steps.pop_back();
            }
        } else if (!seen.empty() && seen != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    return true;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// A "%" that starts no escape ("100%.html") is written "%25": the window
// reads the base and the path as one address, and one stray "%" would make
// it take every "%" of the address, the base's included, as a plain "%".
void escapeStrayPercents(std::string& path) {
    for (std::size_t i = path.find('%'); i != std::string::npos; i = path.find('%', i + 1)) {
        if (i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2])) continue;
        path.insert(i + 1, "25");
    }
}

// Most links of a book are plain relative paths ("en/cpp/vector.html#x"):
// no scheme, no leading "/", no "\\", no empty, "." or ".." step, no "%".
// Those are already what ResolveBookLink would make of them.
bool isPlainRelative(std::string_view link) {
    if (link.empty() || link[0] == '/' || link[0] == '?' || link[0] == '#') return false;
    std::size_t stepStart = 0;
    for (std::size_t i = 0; i <= link.size(); ++i) {
        const char c = i < link.size() ? link[i] : '/';
        if (c == '?' || c == '#') {
            // A "%" after it may need escaping; the rest is kept as it is.
            const std::string_view step = link.substr(stepStart, i - stepStart);
            return step != "." && step != ".." && link.find('%', i) == std::string_view::npos;
        }
        if (c == '\\' || c == '%' || c == ':') return false;
        if (c == '/') {
            const std::string_view step = link.substr(stepStart, i - stepStart);
            if (step.empty() ? i < link.size() : (step == "." || step == "..")) return false;
            stepStart = i + 1;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> ResolveBookLink(std::string_view link, std::string_view root) {
    if (isPlainRelative(link)) return std::string(link);
    std::string text(link);
    std::string_view rest = text;
    std::string_view suffix;  // "?query#fragment", kept as it is
    if (const std::size_t mark = rest.find_first_of("?#"); mark != std::string_view::npos) {
        suffix = rest.substr(mark);
        rest = rest.substr(0, mark);
    }
    // Only in the path, as in a browser: a query or fragment keeps its "\\".
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (text[i] == '\\') text[i] = '/';
    }
    if (hasScheme(rest)) {
        // A local file address is a path like any other; every other scheme
        // leaves the book.
        if (rest.size() < 7 || !endsWithIgnoringCase(rest.substr(0, 7), "file://")) return std::nullopt;
        rest = rest.substr(7);
        if (rest.empty() || rest[0] != '/') return std::nullopt;
    }
    std::vector<std::string_view> steps;
    if (!rest.empty() && rest[0] == '/' && root != "/") {
        // An absolute path counts only when it lies under the root.
        std::vector<std::string_view> rootSteps;
        std::vector<std::string_view> linkSteps;
        addSteps(root, rootSteps, true);
        if (!addSteps(rest, linkSteps, true) || linkSteps.size() < rootSteps.size()) return std::nullopt;
        for (std::size_t i = 0; i < rootSteps.size(); ++i) {
            if (linkSteps[i] != rootSteps[i]) return std::nullopt;
        }
        steps.assign(linkSteps.begin() + std::ptrdiff_t(rootSteps.size()), linkSteps.end());
    } else if (!addSteps(rest, steps, false)) {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) path += '/';
        if (i == 0 && steps[0].find(':') != std::string_view::npos) {
            // A first step with a ":" would read as a scheme: "./mailto:x" is
            // the file "mailto:x", written "mailto%3Ax" so that it stays one.
            for (const char c : steps[0]) {
                if (c == ':') path += "%3A";
                else path += c;
            }
            continue;
        }
        path.append(steps[i]);
    }
    // "dir/" stays a folder address.
    if (!steps.empty() && !rest.empty() && rest.back() == '/') path += '/';
    path.append(suffix);
    escapeStrayPercents(path);
    return path;
}

std::string PercentEncodeSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string FileFolderUrl(std::string_view folder) {
    std::string url = "file://";
    std::vector<std::string_view> steps;
    addSteps(folder, steps, true);
    for (const std::string_view step : steps) {
        url += '/';
        url += PercentEncodeSegment(step);
    }
    url += '/';
    return url;
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "./";
    return std::string(path.substr(0, slash + 1));
}

std::string NormalFolder(std::string_view folder) {
    std::vector<std::string_view> steps;
    addSteps(folder, steps, true);
    std::string out = (!folder.empty() && folder[0] == '/') ? "/" : "";
    for (const std::string_view step : steps) {
        out.append(step);
        out += '/';
    }
    return out.empty() ? "./" : out;
}

}  // namespace morvex
