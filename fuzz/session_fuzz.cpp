// The session file of any contents, and sessions of any contents written and
// read back.
//
// Checked:
// - parsing never fails in any way but "corrupt" (nullopt), and what it
//   accepts has zoom levels inside the limits;
// - whatever parses, formats to a text that parses to the same session, and
//   formatting that again gives the same bytes (the format is a fixed point);
// - a session made from the input's bytes (any site name, any address, any
//   zoom names, NUL, CR, LF, "=" and "%" included) survives a round trip
//   through the text and through the file on disk, and the text is only
//   printable bytes, one entry a line.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "SessionState.h"

namespace {

using morvex::SessionState;

// Splits the input into pieces at byte 0xFF: site, page, then zoom name and
// level pairs.
SessionState SessionFrom(std::string_view bytes) {
    SessionState state;
    std::size_t piece = 0;
    std::string zoomName;
    while (!bytes.empty()) {
        const std::size_t cut = bytes.find('\xFF');
        const std::string_view part = bytes.substr(0, cut);
        if (piece == 0) {
            state.site = std::string(part);
        } else if (piece == 1) {
            state.page = std::string(part);
        } else if (piece % 2 == 0) {
            zoomName = std::string(part);
        } else {
            const int level = morvex::kMinZoomPercent +
                              (part.empty() ? 0 : static_cast<unsigned char>(part[0]) * 7) %
                                  (morvex::kMaxZoomPercent - morvex::kMinZoomPercent + 1);
            state.zoomPercent[zoomName] = level;
        }
        ++piece;
        if (cut == std::string_view::npos) break;
        bytes.remove_prefix(cut + 1);
    }
    return state;
}

void CheckText(const std::string& text) {
    for (const char c : text) FUZZ_CHECK(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Any text: corrupt, or a session that is a fixed point of the format.
    if (const auto parsed = morvex::ParseSession(input)) {
        for (const auto& [name, level] : parsed->zoomPercent)
            FUZZ_CHECK(level >= morvex::kMinZoomPercent && level <= morvex::kMaxZoomPercent);
        const std::string text = morvex::FormatSession(*parsed);
        CheckText(text);
        const auto again = morvex::ParseSession(text);
        FUZZ_CHECK(again && *again == *parsed);
        FUZZ_CHECK(morvex::FormatSession(*again) == text);
    }

    // Any session: its text reads back the same, in memory and on disk (a
    // level of 100 is the default and a site without a name has none; neither
    // is written).
    SessionState state = SessionFrom(input);
    std::erase_if(state.zoomPercent, [](const auto& zoom) { return zoom.second == 100 || zoom.first.empty(); });
    const std::string text = morvex::FormatSession(state);
    CheckText(text);
    const auto back = morvex::ParseSession(text);
    FUZZ_CHECK(back && *back == state);

    // The file on disk only now and then: a save renames and syncs, which
    // would make every run a slow one.
    static fuzz::ScratchFile file("session.ini");
    if (text.size() < morvex::kMaxSessionFileSize && size % 16 == 3) {
        FUZZ_CHECK(morvex::WriteSessionFile(file.path, state));
        const auto read = morvex::ReadSessionFile(file.path);
        FUZZ_CHECK(read && *read == state);
    }
    return 0;
}
