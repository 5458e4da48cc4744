#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex {

// Names and queries are compared after Unicode NFKC and case folding, so that
// "ｔａｂｌｅ", "TABLE" and "table" are one word. Folded text is kept as UTF-8.

// Bytes of a site file as text: valid UTF-8 as such, anything else as code
// page 932 (Shift_JIS with the Windows extensions), as the window shows them.
QString DecodeSiteText(std::string_view bytes);

// NFKC, then case folding, then UTF-8. Control characters become spaces.
std::string FoldForSearch(const QString& text);

// A name folded for the keyword index, with what the index needs of the
// original: which folded bytes came from an upper-case letter (for word
// starts at a lower-to-upper change), and whether the original bytes can be
// told from the folded ones by upper-casing those ASCII letters again.
struct FoldedName {
    std::string bytes;
    std::vector<std::uint8_t> upper;  // one flag per byte of `bytes`
    bool restorable = false;
};
void FoldName(std::string_view raw, FoldedName& out);

// Bytes that a word starts after, besides a change from lower to upper case.
inline bool IsWordSeparator(char c) {
    return c == ':' || c == '.' || c == '_' || c == '-' || c == '/' || c == ' ';
}

// How a name matched a query, best first. Member: the query is the whole
// last part of a name of several ("sort" in "std::sort", "exists" in
// "pathlib.Path.exists"); MemberPrefix: the last part starts with it ("vec"
// in "std::vector").
enum class MatchRank : std::uint8_t { Exact, Member, Prefix, MemberPrefix, WordStart, Substring, Fuzzy, None };

// The characters of `name` (as shown) that match the folded query, as
// (start, length) runs in QString positions, for drawing them in bold. The
// same rules as the index: the whole name, its start, a word start, the first
// occurrence, else the query's characters in order.
std::vector<std::pair<int, int>> MatchedRuns(const QString& name, std::string_view foldedQuery);

}  // namespace morvex
