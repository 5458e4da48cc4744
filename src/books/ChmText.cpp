/*
 * Brings the texts of a CHM file to UTF-8. ChmCodePage maps the file's locale to an iconv name,
 * and ChmTextToUtf8 converts from it unless the bytes already have the form of UTF-8. Callers get
 * no error: bytes the converter rejects are left out, and when iconv does not know the code page
 * the text comes back unchanged.
 */
#include "ChmText.h"

#include <iconv.h>

#include <cerrno>

namespace morvex {
namespace {

// The lead byte tells how many bytes of the form 10xxxxxx must follow. E3 81 82 passes, as E3 asks
// for two; the CP932 pair 82 A0 fails at once, since 82 cannot lead.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c >= 0x80) {
            if ((c >> 5) == 6) extra = 1;
            else if ((c >> 4) == 14) extra = 2;
            else if ((c >> 3) == 30) extra = 3;
            else return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

const char* ChmCodePage(std::uint32_t locale) {
    // The low ten bits are the language and the rest the region: 0x0411 gives 0x11. Chinese and
    // 0x1A also need the region, as one language there has two code pages.
    const std::uint32_t language = locale & 0x3FF;
    switch (language) {
        case 0x11: return "CP932";  // Japanese
        case 0x04: return (locale == 0x0804 || locale == 0x1004) ? "CP936" : "CP950";  // Chinese
        case 0x12: return "CP949";  // Korean
        case 0x1E: return "CP874";  // Thai
        case 0x2A: return "CP1258";  // Vietnamese
        case 0x19: case 0x22: case 0x23: case 0x02: case 0x2F: case 0x3F: case 0x44: case 0x50:
            return "CP1251";  // Cyrillic
        case 0x1A: return (locale & 0xFC00) == 0x0C00 ? "CP1251" : "CP1250";  // Serbian, Croatian
        case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24:
            return "CP1250";  // Central European
        case 0x08: return "CP1253";  // Greek
        case 0x1F: case 0x2C: case 0x43: return "CP1254";  // Turkish
        case 0x0D: return "CP1255";  // Hebrew
        case 0x01: case 0x20: case 0x29: return "CP1256";  // Arabic
        case 0x25: case 0x26: case 0x27: return "CP1257";  // Baltic
        default: return "CP1252";
    }
}

std::string ChmTextToUtf8(std::string_view text, const char* codePage) {
    if (validUtf8(text)) return std::string(text);
    iconv_t converter = ::iconv_open("UTF-8", codePage);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv moves the pointers and counts itself, so after a skipped byte the next call goes
        // on behind what is already written.
        if (::iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // A byte the code page does not know is skipped rather than ending the text.
        ++in;
        --inLeft;
    }
    ::iconv_close(converter);
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace morvex
