#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "EntryKind.h"

namespace morvex {

// An entry's name as search compares and shows it. Books write a name with
// what it is about around it: "print()", "join() (in module os.path)",
// "split() (str method)", and Python's Devhelp book even leaves the name out,
// "(pathlib.Path method)", with the name only in the link's anchor
// ("#pathlib.Path.exists"). The name proper is what a user types.
struct KeywordName {
    std::string match;    // compared with the query: "print", "os.path.join", "pathlib.Path.exists"
    std::string display;  // shown in the hit: "print()", "os.path.join()", "pathlib.Path.exists()"
    EntryKind kind = EntryKind::Unknown;  // the book's kind, else what the name says
};

// `raw` as the book has it, `path` its link (the anchor after "#" is looked
// at), `given` the kind the book gave. Bytes that are not ASCII pass through
// untouched (site lists may be Shift_JIS).
KeywordName NameOfEntry(std::string_view raw, std::string_view path, EntryKind given);

// How much an entry's kind weighs in the ranking, best first (0..3): things
// of the language and library, and entries a site says nothing of, then
// constants, members' data and the names of a tool's own world ("2to3
// fixer"), then sections and guides, then index terms that only mention the
// word.
std::uint8_t KindWeight(EntryKind kind);

// The short key a site is searched by ("cpp:"): from what the book calls
// itself ("cppreference-doc-en-cpp" gives "cpp", "Python 3.11"
// "python3.11", a docset's platform family as it is), else from the site
// file's name without its extension. Lower case, no spaces.
std::string SearchKeyOf(std::string_view hint, std::string_view fileName);

}  // namespace morvex
