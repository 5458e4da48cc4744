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

// A site list file split into lines. The whole file stays in one buffer and
// every line is a range of it, so a million-line outline costs no per-line
// allocation; the outline and the entry table keep the buffer alive.
struct SiteListText {
    std::shared_ptr<const BigText> text;
    BigVector<TextRef> lines;  // lines[0] is the header, the rest the body

    std::string_view line(std::size_t i) const {
        return std::string_view(*text).substr(lines[i].offset, lines[i].length);
    }
    std::string_view header() const { return line(0); }
    std::size_t bodyCount() const { return lines.size() - 1; }
    std::string_view bodyLine(std::size_t i) const { return line(i + 1); }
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
// The same, giving the lines back as soon as the nodes are built, so that they
// and the entry table are never in memory at once.
void LoadOutline(SiteListText&& site, Outline& outline, EntryTable& entries);
void LoadOutline(const SiteListText& site, Outline& outline, EntryTable& entries,
                 BigVector<TextRef>* spentLines);

}  // namespace morvex
