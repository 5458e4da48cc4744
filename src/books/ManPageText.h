#pragma once

// What the manual pages' reader needs to know of a page's text without
// rendering it: its name and section from its file name, the one-line
// description of its NAME section, a whole-file ".so" redirection, whether
// it is text at all, and its characters in UTF-8. No file is opened here, so
// everything can be fuzzed and tested on bytes.

#include <optional>
#include <string>
#include <string_view>

namespace morvex {

struct ManFileName {
    std::string name;     // "printf"
    std::string section;  // "3", "3ssl", "3pm"
};

// "printf.3.gz" in a folder of section '3' → printf, 3. The section is what
// follows the last dot (after any .gz, .bz2, .xz, .Z) and must start with the
// folder's section character; the name must be non-empty and free of "/"
// and NUL. Nothing for any other file (a README, a folder's index).
std::optional<ManFileName> ParseManFileName(std::string_view file, char folderSection);

// The file that a page consisting of a ".so" request redirects to
// ("man3/printf.3"), when the page is nothing but that request (comments and
// blank lines aside); nothing for a page with text of its own. The target is
// returned as written; containment is the caller's check.
std::optional<std::string> ManSoTarget(std::string_view page);

// Whether a target of ".so" names a place inside the tree it is relative to:
// no absolute path, no ".." step, no NUL or control character.
bool IsSafeManTarget(std::string_view target);

// The description in a page's NAME section ("formatted output conversion"
// for "printf, fprintf \- formatted output conversion"; the .Nd line of an
// mdoc page), with font and character escapes turned into text, at most a
// few hundred bytes, in UTF-8 when the page is. Empty when there is none.
std::string ManDescription(std::string_view page);

// Whether the bytes look like no text at all (a NUL byte, or many control
// characters, in their first few kilobytes).
bool LooksBinary(std::string_view data);

// The page's characters in UTF-8: by the coding declared on its first two
// lines ("-*- coding: EUC-JP -*-"), else UTF-8 when the bytes are valid
// UTF-8, else EUC-JP for a page of a Japanese folder (`japanese`) when the
// bytes are valid EUC-JP, else ISO-8859-1 (which every byte sequence is).
// `used` (when given) gets the name of the character set taken.
std::string ManTextToUtf8(std::string_view data, bool japanese, std::string* used = nullptr);

// The address path of a page after "man:": "printf(3)", with every byte that
// could end or change an address percent-encoded.
std::string ManPagePath(std::string_view name, std::string_view section);

// mandoc's HTML with the references of man(7) pages made links: mandoc links
// only mdoc's .Xr, while man(7) pages write "<b>open</b>(2)" (.BR open (2)),
// which becomes a link to man:open(2).
std::string LinkManReferences(std::string_view html);

}  // namespace morvex
