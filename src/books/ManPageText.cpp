/*
 * Works out what can be learned from a manual page's bytes and file name, and prepares its text
 * and HTML for display. ManTextToUtf8 settles the character set by trying conversions in a fixed
 * order. ManDescription and ManSoTarget walk the page line by line with Lines, macroOf and
 * argumentsOf, which return views into the caller's buffer and copy nothing. ManDescription
 * resolves escapes last, because its search for the dash needs them as written. LinkManReferences
 * works on rendered HTML and uses ManPagePath to build its addresses.
 */
#include "ManPageText.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace morvex {
namespace {

constexpr std::size_t kMaxDescriptionBytes = 400;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Lines one at a time, without their LF.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}
    // Blank lines inside the text are handed out as empty views, but nothing is returned after a
    // final LF: "a\n\nb\n" gives "a", "", "b". The views point into the text given, which must
    // outlive them.
    bool next(std::string_view& line) {
        if (done_) return false;
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            line = rest_;
            done_ = true;
            return !line.empty();
        }
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return true;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

bool isComment(std::string_view line) {
    return startsWith(line, ".\\\"") || startsWith(line, "'\\\"") || startsWith(line, "\\\"") ||
           startsWith(line, ".\\#") || trim(line) == ".";
}

// The macro of a request line (".SH" → "SH"), empty for a text line.
std::string_view macroOf(std::string_view line) {
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) return {};
    line.remove_prefix(1);
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    std::size_t end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    return line.substr(0, end);
}

std::string_view argumentsOf(std::string_view line) {
    const std::string_view macro = macroOf(line);
    const std::size_t at = line.find(macro);
    return trim(line.substr(at + macro.size()));
}

// Roff text with its escapes turned into plain characters; what is not
// known is dropped.
std::string plainText(std::string_view text) {
    std::string out;
    // Each case leaves `i` on the last byte it used up, and the loop's own step moves past it.
    // Setting it to text.size() ends the loop.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') continue;  // macro argument quoting
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[++i];
        auto named = [&](std::string_view name) {
            if (name == "em" || name == "en") out += "\xE2\x80\x94";
            else if (name == "aq") out += '\'';
            else if (name == "lq" || name == "rq" || name == "dq") out += '"';
            else if (name == "oq" || name == "cq") out += '\'';
            else if (name == "mi" || name == "hy") out += '-';
            else if (name == "ti") out += '~';
            else if (name == "ha") out += '^';
            else if (name == "rs") out += '\\';
            else if (name == "bu") out += "\xE2\x80\xA2";
        };
        switch (e) {
        case '-': out += '-'; break;
        case 'e': case '\\': out += '\\'; break;
        case ' ': case '~': out += ' '; break;
        case '&': case '|': case '^': case ',': case '/': case ':': case 'c': break;
        case '(':  // \(xx
            // For "\(em" `i` stands on the parenthesis, so the name is the next two bytes. The
            // clamp keeps `i` inside the text when the name is cut short.
            if (i + 2 < text.size()) named(text.substr(i + 1, 2));
            i = std::min(text.size() - 1, i + 2);
            break;
        case '[': {  // \[name]
            const std::size_t end = text.find(']', i);
            if (end == std::string_view::npos) { i = text.size(); break; }
            named(text.substr(i + 1, end - i - 1));
            i = end;
            break;
        }
        case 'f': case '*': case 'n': case 'k': case 'F': case 'm': case 'g': case 'Y': case 'V': case 's': {
            // \fB, \f(CW, \f[B], \*(xx, \s-1 …: a selection, no text.
            if (i + 1 >= text.size()) break;
            const char n = text[i + 1];
            // How far to skip depends on the form: "\fB" takes one more byte, "\s-1" two, "\f(CW"
            // three, and a bracketed name runs to its bracket.
            if (n == '(') i = std::min(text.size() - 1, i + 3);
            else if (n == '[') {
                const std::size_t end = text.find(']', i + 1);
                i = end == std::string_view::npos ? text.size() : end;
            } else if (e == 's' && (n == '+' || n == '-')) i = std::min(text.size() - 1, i + 2);
            else ++i;
            break;
        }
        default:
            // The lead byte of a UTF-8 character has to be kept, or its continuation bytes would
            // follow alone and spoil the text.
            if (static_cast<unsigned char>(e) >= 0x80) out += e;  // a stray backslash before text
            break;
        }
    }
    return out;
}

// Collapses runs of white space and cuts the text to the limit, on a UTF-8
// character boundary.
std::string tidy(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // The space is written just before the next visible character, so leading and trailing
            // white space leave no trace.
            space = !out.empty();
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (space) out += ' ';
        space = false;
        out += c;
    }
    if (out.size() > kMaxDescriptionBytes) {
        // out[cut] is the first byte to go. If it is a continuation byte, the cut moves back to
        // its lead byte: a three-byte character at 399 to 401 is dropped whole and 399 bytes stay.
        std::size_t cut = kMaxDescriptionBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        out += "\xE2\x80\xA6";
    }
    return out;
}

// Stricter than a look at the bit patterns, because the result decides whether the bytes are taken
// as they are. Empty and pure ASCII data are valid.
bool validUtf8(std::string_view data) {
    std::size_t i = 0;
    while (i < data.size()) {
        const auto c = static_cast<unsigned char>(data[i]);
        int extra = 0;
        unsigned min = 0;
        if (c < 0x80) { ++i; continue; }
        // `min` is the smallest value that needs this length, so overlong forms fail: C0 80
        // decodes to 0, below 0x80.
        if ((c & 0xE0) == 0xC0) { extra = 1; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; min = 0x10000; }
        else return false;
        if (i + extra >= data.size()) return false;
        // The mask keeps the payload of the lead byte. E3 81 82 gives 3, then 0xC1, then 0x3042.
        unsigned value = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(data[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            value = (value << 6) | (d & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// The coding an Emacs-style marker on one of the first two lines declares
// ("-*- coding: EUC-JP -*-"), upper-cased; empty when none does.
std::string declaredCoding(std::string_view data) {
    Lines lines(data.substr(0, std::min<std::size_t>(data.size(), 4096)));
    std::string_view line;
    for (int n = 0; n < 2 && lines.next(line); ++n) {
        const std::size_t marker = line.find("-*-");
        if (marker == std::string_view::npos) continue;
        std::size_t at = line.find("coding:", marker);
        if (at == std::string_view::npos) continue;
        at += 7;
        while (at < line.size() && line[at] == ' ') ++at;
        char buffer[40];
        std::size_t length = 0;
        while (at < line.size() && length < sizeof buffer &&
               (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '-' || line[at] == '_'))
            buffer[length++] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at++])));
        std::string_view coding(buffer, length);
        // Emacs names: utf-8-unix, euc-japan.
        for (const std::string_view tail : {"-UNIX", "-DOS", "-MAC"}) {
            // The size test keeps a bare suffix from becoming an empty name; "utf-8-unix" arrives
            // here as "UTF-8-UNIX" and leaves as "UTF-8".
            if (coding.size() > tail.size() && coding.ends_with(tail)) coding.remove_suffix(tail.size());
        }
        if (coding == "EUC-JAPAN" || coding == "EUC-JISX0213" || coding == "JAPANESE-ISO-8BIT") return "EUC-JP";
        if (coding == "LATIN-1" || coding == "ISO-LATIN-1") return "ISO-8859-1";
        return std::string(coding);
    }
    return {};
}

// The bytes converted from `charset`; nothing when they are not valid in it
// or the system has no converter for it.
std::optional<std::string> convert(std::string_view data, const std::string& charset) {
    iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(data.size() * 2 + 16);
    char* in = const_cast<char*>(data.data());
    std::size_t inLeft = data.size();
    std::size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* to = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t result = ::iconv(converter, &in, &inLeft, &to, &outLeft);
        done = out.size() - outLeft;
        if (result != static_cast<std::size_t>(-1)) break;
        // Output full is no failure: iconv has moved `in` and `inLeft` past what it converted and
        // `done` counts what it wrote, so the next round goes on from there. `to` is worked out
        // anew each time because resize can move the buffer.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ, EINVAL: not this character set
        break;
    }
    ::iconv_close(converter);
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}

// Cannot reject its input, which makes it the last resort: the 256 byte values are the first 256
// code points. 0xE9 becomes C3 A9.
std::string latin1(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 8);
    for (const char c : data) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::optional<ManFileName> ParseManFileName(std::string_view file, char folderSection) {
    // One compression suffix at most is taken off, so that the last dot then marks the section:
    // "printf.3ssl.gz" becomes "printf.3ssl".
    for (const std::string_view ext : {".gz", ".bz2", ".xz", ".Z", ".lzma"}) {
        if (file.size() > ext.size() && file.substr(file.size() - ext.size()) == ext) {
            file.remove_suffix(ext.size());
            break;
        }
    }
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= file.size()) return std::nullopt;
    const std::string_view section = file.substr(dot + 1);
    if (section[0] != folderSection || section.size() > 16) return std::nullopt;
    for (const char c : section) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '+') return std::nullopt;
    }
    const std::string_view name = file.substr(0, dot);
    for (const char c : name) {
        if (c == '/' || c == '\0' || c == '\n') return std::nullopt;
    }
    return ManFileName{std::string(name), std::string(section)};
}

std::optional<std::string> ManSoTarget(std::string_view page) {
    Lines lines(page);
    std::string_view line;
    std::optional<std::string> target;
    while (lines.next(line)) {
        const std::string_view text = trim(line);
        if (text.empty() || isComment(text)) continue;
        if (target) return std::nullopt;  // text after the request: a page of its own
        if (macroOf(text) != "so") return std::nullopt;
        const std::string_view argument = argumentsOf(text);
        if (argument.empty()) return std::nullopt;
        target = std::string(argument);
    }
    return target;
}

bool IsSafeManTarget(std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    for (const char c : target) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    // Steps are compared whole, so "a..b" passes and "man3/../x" does not. The last round sets
    // `start` one past the size, which ends the loop.
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        if (target.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// Joins the lines of the first section with spaces, then takes what follows the dash. An .Nd line
// ends the search at once, since it holds the description alone. Gathering stops at the next
// section, a subsection or once past 1600 bytes, so a long first section is not collected in full.
std::string ManDescription(std::string_view page) {
    Lines lines(page);
    std::string_view line;
    bool inName = false;
    std::string text;
    while (lines.next(line)) {
        if (line.empty() || isComment(line)) continue;
        const std::string_view macro = macroOf(line);
        if (macro == "SH" || macro == "Sh") {
            if (inName) break;
            // The first section is the NAME section whatever a translation
            // calls it ("名前", "BEZEICHNUNG").
            inName = true;
            continue;
        }
        if (!inName) continue;
        if (macro == "SS" || text.size() > 4 * kMaxDescriptionBytes) break;
        if (macro == "Nd") return tidy(plainText(argumentsOf(line)));
        if (macro == "Nm" || macro == "Pp" || macro == "PP" || macro == "LP" || macro == "P") {
            if (macro == "Nm") text += ' ';
            continue;
        }
        text += ' ';
        text += macro.empty() ? line : argumentsOf(line);
    }
    // "printf, fprintf \- formatted output": what follows the dash.
    std::size_t dash = text.find("\\-");
    std::size_t skip = 2;
    if (dash == std::string::npos) {
        for (const char* other : {"\\(em", "\\(en", "\\[em]", " - ", " -- "}) {
            dash = text.find(other);
            if (dash != std::string::npos) {
                skip = std::strlen(other);
                break;
            }
        }
    }
    if (dash == std::string::npos) return {};
    return tidy(plainText(text.substr(dash + skip)));
}

bool LooksBinary(std::string_view data) {
    const std::string_view head = data.substr(0, std::min<std::size_t>(data.size(), 8192));
    std::size_t controls = 0;
    for (const char c : head) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) return true;
        if (b < 0x20 && b != '\n' && b != '\t' && b != '\r' && b != '\f' && b != '\b' && b != 0x1B) ++controls;
    }
    // More than one control byte in twenty, and at least nine: a full sample of 8192 bytes needs
    // 410, while a short file is not refused for a few. Form feed, backspace and escape are not
    // counted, as formatted text uses them.
    return controls * 20 > head.size() && controls > 8;
}

std::string ManTextToUtf8(std::string_view data, bool japanese, std::string* used) {
    auto take = [&](const char* name, std::string text) {
        if (used != nullptr) *used = name;
        return text;
    };
    const std::string declared = declaredCoding(data);
    // A declared UTF-8 is not taken on trust but checked below like an undeclared one. A declared
    // set that fails to convert falls through as well.
    if (!declared.empty() && declared != "UTF-8" && declared != "UTF8" && declared != "US-ASCII") {
        if (std::optional<std::string> text = convert(data, declared)) return take(declared.c_str(), std::move(*text));
    }
    // Comes before the Japanese sets because text in another multibyte coding rarely passes as
    // UTF-8 by accident, while UTF-8 bytes may well convert as one of them.
    if (validUtf8(data)) return take("UTF-8", std::string(data));
    if (japanese) {
        // EUC-JP goes first; some byte sequences are valid in both, and the first success wins.
        for (const char* charset : {"EUC-JP", "SHIFT_JIS"}) {
            if (std::optional<std::string> text = convert(data, charset)) return take(charset, std::move(*text));
        }
    }
    return take("ISO-8859-1", latin1(data));
}

std::string ManPagePath(std::string_view name, std::string_view section) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string path;
    auto add = [&path](std::string_view text) {
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            // Parentheses, quotes, "&", "%" and "/" are not on the list, so the parentheses around
            // the section are the only literal ones and the result fits an HTML attribute
            // unescaped. "a b" in section 3 gives "a%20b(3)"; "Foo::Bar" stays as it is.
            const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                               std::string_view("-._~:@+,=!$*").find(c) != std::string_view::npos;
            if (plain) {
                path += c;
            } else {
                path += '%';
                path += kHex[b >> 4];
                path += kHex[b & 15];
            }
        }
    };
    add(name);
    path += '(';
    add(section);
    path += ')';
    return path;
}

std::string LinkManReferences(std::string_view html) {
    std::string out;
    out.reserve(html.size() + html.size() / 16);
    // `done` marks how much of the input has been copied and `at` where to search next; rejected
    // matches move `at` alone, so their text is copied later unchanged.
    std::size_t done = 0;
    std::size_t at = 0;
    while ((at = html.find("<b>", at)) != std::string_view::npos) {
        const std::size_t nameStart = at + 3;
        const std::size_t close = html.find("</b>(", nameStart);
        if (close == std::string_view::npos) break;
        const std::string_view name = html.substr(nameStart, close - nameStart);
        const std::size_t sectionStart = close + 5;
        std::size_t end = sectionStart;
        while (end < html.size() && end - sectionStart < 16 &&
               (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '_' || html[end] == '+'))
            ++end;
        const std::string_view section = html.substr(sectionStart, end - sectionStart);
        // The closing tag found may belong to a later bold element; the name then contains an
        // angle bracket and is refused, and the search goes on just after this opening tag.
        // Refusing "&" leaves out names with HTML entities, which would be wrong in an address.
        const bool fits = !name.empty() && name.size() <= 100 &&
                          name.find_first_of("<>&\"' \n") == std::string_view::npos && !section.empty() &&
                          std::isdigit(static_cast<unsigned char>(section[0])) && end < html.size() && html[end] == ')';
        // Not inside a link already (mandoc's own .Xr links hold <b> too).
        const std::size_t lastOpen = html.rfind("<a ", at);
        const std::size_t lastClose = html.rfind("</a>", at);
        const bool inLink = lastOpen != std::string_view::npos &&
                            (lastClose == std::string_view::npos || lastClose < lastOpen);
        if (!fits || inLink) {
            at = nameStart;
            continue;
        }
        out.append(html.substr(done, at - done));
        out += "<a class=\"Xr\" href=\"man:" + ManPagePath(name, section) + "\">";
        out.append(html.substr(at, end + 1 - at));
        out += "</a>";
        done = end + 1;
        at = done;
    }
    out.append(html.substr(done));
    return out;
}

}  // namespace morvex
