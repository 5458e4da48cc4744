#pragma once

#include <cstdint>
#include <string_view>

namespace morvex {

// What a book says an entry is: the Devhelp keyword's `type`, the docset
// index's type, or what a reader knows from where the entry stands (a chapter
// of the contents). Search weighs it: a function's own entry before a section
// that talks about it. Unknown for site lists and books that do not say.
enum class EntryKind : std::uint8_t {
    Unknown,
    Function,
    Method,
    Class,
    Type,
    Macro,
    Keyword,
    Module,
    Constant,  // variables, attributes, properties, enumerators, fields
    Section,   // a chapter or heading of the contents
    Guide,
    Index,     // an index term: a page that mentions it
};

// The kind named by a book's type text ("function", "clm", "Class", "typedef",
// "Guide" …), letter case ignored; Unknown for anything else.
EntryKind EntryKindOf(std::string_view type);

}  // namespace morvex
