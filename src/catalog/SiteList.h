#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BigAllocator.h"

namespace morvex {

class Outline;
class EntryTable;

// A byte range inside a shared text buffer. Offsets are 32-bit: a site list
// file of 4 GiB or more is refused when it is read.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// A site list file read into memory: the whole text (up to its first NUL) in
// one buffer, which the outline and the entry table keep and point into, and
// where its header ends. The body is split into lines as the outline is built,
// in the same pass, so a million-line site costs no array of lines at all.
struct SiteListText {
    std::shared_ptr<const BigText> text;
    TextRef headerLine;           // line 1
    std::uint32_t bodyOffset = 0;  // where line 2 starts; the text's size when there is none

    std::string_view header() const {
        return std::string_view(*text).substr(headerLine.offset, headerLine.length);
    }
    // Every line, the header first, split by the same rules as the outline's
    // (for tests and tools; loading a site does not call it).
    std::vector<std::string_view> Lines() const;
};

// Reads the file at `path` and splits it at CR LF, lone CR or lone LF; a NUL
// ends the text. Throws EFOpenError when the file cannot be opened or is not a
// regular file, EStringListError(0) when it holds no line.
SiteListText ReadSiteList(const std::string& path);

// Splits bytes already in memory by the same rules (without the file access).
SiteListText SplitSiteList(std::string bytes);

// Replaces the outline with the body lines, then rebuilds the entry table.
// Throws ETreeViewError on a level jump and EOutOfResources when there is no
// memory for the nodes; the outline then holds the nodes built so far, unmarked,
// and the entry table is left as it was.
void LoadOutline(const SiteListText& site, Outline& outline, EntryTable& entries);

}  // namespace morvex
