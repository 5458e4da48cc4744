#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The formats of books that the viewer reads, told by the file's name.
enum class BookFormat { Devhelp, QtHelp, Docset, Chm };

struct BookFileName {
    BookFormat format;
    std::string stem;  // the name without the format's extension
};

// "python3.11.devhelp.gz" → Devhelp, "python3.11"; "Foo.docset" → Docset,
// "Foo". Extensions are matched without regard to letter case; a name with
// none of them, or with nothing before it, is not a book.
std::optional<BookFileName> ClassifyBookFile(std::string_view name);

}  // namespace morvex
