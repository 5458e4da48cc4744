#include "BookFormats.h"

#include <array>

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

}  // namespace

std::optional<BookFileName> ClassifyBookFile(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, BookFormat>, 7> kSuffixes{{
        {".devhelp2.gz", BookFormat::Devhelp},
        {".devhelp.gz", BookFormat::Devhelp},
        {".devhelp2", BookFormat::Devhelp},
        {".devhelp", BookFormat::Devhelp},
        {".qch", BookFormat::QtHelp},
        {".docset", BookFormat::Docset},
        {".chm", BookFormat::Chm},
    }};
    for (const auto& [suffix, format] : kSuffixes) {
        if (name.size() > suffix.size() && endsWithIgnoringCase(name, suffix))
            return BookFileName{format, std::string(name.substr(0, name.size() - suffix.size()))};
    }
    return std::nullopt;
}

}  // namespace morvex
