#pragma once

#include <string>
#include <string_view>

namespace morvex {

// Argument 1 names a site list file, argument 2 an entry; missing ones are empty.
struct StartupArguments {
    std::string site;
    std::string entry;
    // The entry as a Shift-JIS site list spells it, when the terminal's text
    // converts: a name typed in UTF-8 still finds its entry in such a list.
    std::string entryShiftJis = {};
};

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Whether an entry's name (bytes of its site list) is what argument 2 names,
// letter case ignored: the argument's own bytes, or, for a name that is not
// UTF-8, the argument in Shift-JIS. A book's entry that carries its
// description after " — " ("printf(3) — formatted output conversion") is
// named by what comes before it too.
bool NamesEntry(std::string_view name, const StartupArguments& arguments);

// The shell has already split the command line; an empty argument ("") is no
// argument at all, so the first two non-empty ones after the program count.
// The first "--" ends the options and is no argument either.
StartupArguments ParseArguments(int argc, const char* const* argv);

// "/" is the path delimiter; a name has an extension when a "." follows its
// last "/". A name without one gets ".lst".
std::string SiteFileName(const std::string& argument);

// Byte strings equal when ASCII letter case is ignored.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// The folder of the running executable with exactly one trailing "/".
std::string ProgramDirOf(const std::string& executablePath);
std::string CurrentProgramDir();

}  // namespace morvex
