// A link of a book of any contents, resolved against a book's root the way
// every reader resolves the links it finds (ResolveBookLink), and the helpers
// that make a book's folder into a base address.
//
// The input's first byte chooses the root: "/" (the pages inside an archive),
// a Devhelp book's folder, or (3) a root made of the input's first line as a
// reader makes it (NormalFolder). The rest, or the rest after that line, is
// the link.
//
// Checked against a model that decodes the link once on its own and walks
// it with a stack of path steps:
// - the link is refused exactly when the model refuses it: a scheme other than
//   file:// with an empty host, a NUL, bytes that are not UTF-8, an escape a
//   second decoding would make dangerous, ".." (also "%2e%2e"; "\", "%2f"
//   and "%5c" for "/" before any "?" or "#") above the root, an absolute path
//   outside the root; otherwise the path is the model's, each step written so
//   that one decoding gives it back, a stray "%" in the query escaped;
// - a path taken is clean (no "."/".." step, no empty step, no "\", not
//   absolute), resolving it again gives it back, decoding it once gives its
//   file name and twice no step that climbs, and the address the window makes
//   of the base and the path, as QUrl reads it and a browser resolves its dot
//   steps, stays in the root's folder;
// - the counting resolver counts the refusals;
// - a folder made by NormalFolder ends in "/", has no dot step and does not
//   change when made again; FileFolderUrl is the file:// address of that
//   folder; PercentEncodeSegment gives back its text when decoded and uses
//   only the characters a path step may hold; a book file's format and stem
//   put back together give its name.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BookFuzzSupport.h"
#include "BookFormats.h"
#include "BookPaths.h"

namespace {

using fuzz::SplitAt;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of a link, lower-cased, when it starts with one ("mailto:");
// empty otherwise. RFC 3986: a letter, then letters, digits, "+", "-", ".".
std::string SchemeOf(std::string_view link) {
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsLetter(link[0])) return {};
    std::string scheme;
    for (const char c : link.substr(0, colon)) {
        if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
        scheme += Lower(c);
    }
    return scheme;
}

// The steps of a decoded `path` with dot steps applied; nothing when ".."
// climbs above the top and `clamp` is off (with it on, as in a browser, the
// top stays).
std::optional<std::vector<std::string>> Steps(std::string_view path, bool clamp) {
    std::vector<std::string> steps;
    for (const std::string_view step : SplitAt(path, '/')) {
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
            else if (!clamp) return std::nullopt;
        } else if (!step.empty() && step != ".") {
            steps.emplace_back(step);
        }
    }
    return steps;
}

std::string Hex(unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    return {'%', digits[byte >> 4], digits[byte & 15]};
}

struct Expected {
    std::string path;
    std::string file;
};

std::optional<Expected> Model(std::string_view input, const std::string& root) {
    const std::string link(input);
    const std::size_t mark = link.find_first_of("?#");
    const std::string suffix = mark == std::string::npos ? "" : link.substr(mark);
    std::string path = link.substr(0, mark);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (const std::string scheme = SchemeOf(path); !scheme.empty()) {
        const std::size_t rest = scheme.size() + 1;
        if (scheme != "file" || path.compare(rest, 2, "//") != 0) return std::nullopt;
        path.erase(0, rest + 2);
        if (path.empty() || path[0] != '/') return std::nullopt;
    }
    std::string decoded = fuzz::DecodeOnce(path);
    if (decoded.find('\0') != std::string::npos || !fuzz::IsUtf8(decoded) || fuzz::HidesAnEscape(decoded))
        return std::nullopt;
    std::replace(decoded.begin(), decoded.end(), '\\', '/');
    const bool absolute = !decoded.empty() && decoded[0] == '/';
    std::optional<std::vector<std::string>> steps = Steps(decoded, absolute && root != "/");
    if (!steps) return std::nullopt;
    if (absolute && root != "/") {
        const std::vector<std::string> top = *Steps(root, true);
        if (steps->size() < top.size()) return std::nullopt;
        for (std::size_t i = 0; i < top.size(); ++i) {
            if ((*steps)[i] != top[i]) return std::nullopt;
        }
        steps->erase(steps->begin(), steps->begin() + std::ptrdiff_t(top.size()));
    }
    Expected out;
    for (std::size_t i = 0; i < steps->size(); ++i) {
        if (i > 0) {
            out.path += '/';
            out.file += '/';
        }
        out.file += (*steps)[i];
        // Written so that one decoding gives the step back, and a colon in the
        // first step lest it read as a scheme.
        for (const char c : (*steps)[i]) {
            const auto b = static_cast<unsigned char>(c);
            const bool escape = c == '%' || c == '?' || c == '#' || b <= ' ' || b == 0x7F || (i == 0 && c == ':');
            out.path += escape ? Hex(b) : std::string(1, c);
        }
    }
    if (!steps->empty() && decoded.back() == '/') {
        out.path += '/';
        out.file += '/';
    }
    // A "%" without two hex digits after it is written as the escape of "%".
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        out.path += suffix[i];
        if (suffix[i] == '%' && !(i + 2 < suffix.size() && std::isxdigit(static_cast<unsigned char>(suffix[i + 1])) &&
                                  std::isxdigit(static_cast<unsigned char>(suffix[i + 2]))))
            out.path += "25";
    }
    return out;
}

void CheckFolderHelpers(std::string_view text) {
    const std::string folder = morvex::NormalFolder(text);
    FUZZ_CHECK(!folder.empty() && folder.back() == '/');
    FUZZ_CHECK(morvex::NormalFolder(folder) == folder);
    if (folder != "/" && folder != "./") {
        const std::string_view inner = std::string_view(folder).substr(folder[0] == '/' ? 1 : 0, folder.size() - 1 -
                                                                                                   (folder[0] == '/'));
        for (const std::string_view step : SplitAt(inner, '/')) {
            FUZZ_CHECK(!step.empty() && fuzz::DotsOf(step) != "." && fuzz::DotsOf(step) != "..");
        }
    }
    FUZZ_CHECK(morvex::FolderOf(std::string(text) + "name") ==
               (text.find('/') == std::string_view::npos ? "./" : std::string(text.substr(0, text.rfind('/') + 1))));

    const std::string encoded = morvex::PercentEncodeSegment(text);
    for (const char c : encoded) {
        FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("-._~!$&'()*+,;=:@%").find(c) != std::string_view::npos);
    }
    FUZZ_CHECK(QByteArray::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString() == text);

    // The base address of a folder: file://, each step encoded, one "/" at the
    // end. A folder's steps have no "/" of their own, so the address's path
    // decodes to the folder (made absolute).
    const std::string url = morvex::FileFolderUrl(text);
    FUZZ_CHECK(url.starts_with("file:///") && url.back() == '/');
    const std::string absolute = folder[0] == '/' ? folder : (folder == "./" ? "/" : "/" + folder);
    FUZZ_CHECK(QByteArray::fromPercentEncoding(QByteArray::fromStdString(url.substr(7))).toStdString() == absolute);

    if (const std::optional<morvex::BookFileName> book = morvex::ClassifyBookFile(text)) {
        FUZZ_CHECK((!book->stem.empty() || !book->format->book) && text.starts_with(book->stem));
        std::string extension(text.substr(book->stem.size()));
        for (char& c : extension) c = Lower(c);
        const std::string_view expected = extension.starts_with(".devhelp") ? "Devhelp"
                                          : extension == ".qch"              ? "Qt help"
                                          : extension == ".docset"           ? "docset"
                                          : extension == ".lst"              ? "site list"
                                                                             : "CHM";
        FUZZ_CHECK(book->format->name == expected);
        FUZZ_CHECK(extension == ".devhelp" || extension == ".devhelp2" || extension == ".devhelp.gz" ||
                   extension == ".devhelp2.gz" || extension == ".qch" || extension == ".docset" ||
                   extension == ".chm" || extension == ".lst");
    } else {
        // No name longer than an extension of a book ends in one.
        std::string name(text);
        for (char& c : name) c = Lower(c);
        for (const std::string_view extension :
             {".devhelp", ".devhelp2", ".devhelp.gz", ".devhelp2.gz", ".qch", ".docset", ".chm", ".lst"}) {
            FUZZ_CHECK(name.size() <= extension.size() || !name.ends_with(extension));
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
    std::string_view link(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string root;
    switch (data[0] & 3) {
        case 0: root = "/"; break;
        case 1: root = "/usr/share/cppreference/doc/html/"; break;
        case 2: root = "/home/u/.local/share/morvexviewer/My Book/"; break;
        default: {
            const std::size_t line = link.find('\n');
            root = morvex::NormalFolder("/" + std::string(link.substr(0, line)));
            link = line == std::string_view::npos ? std::string_view() : link.substr(line + 1);
        }
    }

    const std::optional<morvex::BookLink> both = morvex::ResolveBookPath(link, root);
    const std::optional<std::string> resolved = morvex::ResolveBookLink(link, root);
    const std::optional<Expected> expected = Model(link, root);
    FUZZ_CHECK(resolved.has_value() == expected.has_value());
    FUZZ_CHECK(both.has_value() == resolved.has_value());
    morvex::BookLinkResolver resolve(root);
    FUZZ_CHECK(resolve(link) == resolved);
    FUZZ_CHECK(resolve.outside() == (resolved ? 0u : 1u));
    if (resolved) {
        FUZZ_CHECK(*resolved == expected->path && both->path == expected->path && both->file == expected->file);
        FUZZ_CHECK(fuzz::IsCleanPath(*resolved));
        FUZZ_CHECK(morvex::ResolveBookLink(*resolved, root) == resolved);
        FUZZ_CHECK(fuzz::StaysInside(morvex::FileFolderUrl(root), *resolved));
        // The path decoded once is the file; decoded a second time, as a
        // careless reader might, it still has no step that climbs.
        const std::string pathPart = resolved->substr(0, resolved->find_first_of("?#"));
        FUZZ_CHECK(fuzz::DecodeOnce(pathPart) == both->file);
        const std::string twice = fuzz::DecodeOnce(both->file);
        for (const std::string_view step : SplitAt(twice, '/')) {
            FUZZ_CHECK(step != ".." && step.find('\0') == std::string_view::npos);
        }
    }

    CheckFolderHelpers(link);
    return 0;
}
