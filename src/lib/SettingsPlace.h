#pragma once

// Where the settings file is kept. A copy of the program run from its build
// or from a portable folder keeps it beside itself, as it always has. Where
// the program's folder cannot be written (an installed copy, or a copy of
// another user), it goes to the user's configuration folder instead:
// $XDG_CONFIG_HOME/morvexviewer/morvexviewer.ini. The file is the same in both
// places: the same name, the same format.

#include <string>

namespace morvex {

// The settings path for the program file `programFile` (its real path, links
// resolved): SettingsPathFor(programFile) when the effective user may create
// files in its folder, else MorvexFolder(configHome) + "morvexviewer.ini"
// (also when the program's path is unknown, given as "").
std::string ChooseSettingsPath(const std::string& programFile, const std::string& configHome);

// ChooseSettingsPath for the running program and the XDG_CONFIG_HOME of its
// environment.
std::string CurrentSettingsPath();

// Makes the settings file's folder, and its parents, when it is missing (the
// user's configuration folder may not exist yet); new folders are private to
// the user. Returns whether the folder exists afterwards; when it does not,
// the save that follows says why.
bool MakeSettingsFolder(const std::string& settingsPath);

}  // namespace morvex
