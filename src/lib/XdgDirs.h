#pragma once

// The folders of the XDG base directory rules, read from the environment each
// time they are asked for, so that tests can point them at temporary folders.
// Every folder returned ends in exactly one "/".

#include <string>
#include <vector>

namespace morvex {

// $XDG_CONFIG_HOME, else ~/.config/
std::string XdgConfigHome();
// $XDG_STATE_HOME, else ~/.local/state/
std::string XdgStateHome();
// $XDG_CACHE_HOME, else ~/.cache/
std::string XdgCacheHome();
// $XDG_DATA_HOME, else ~/.local/share/
std::string XdgDataHome();
// $XDG_DATA_DIRS split at ":", else /usr/local/share/ and /usr/share/
std::vector<std::string> XdgDataDirs();

// The program's own folder under one of the above: BASE + "morvexviewer/".
std::string MorvexFolder(const std::string& base);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();

// Makes the folder and its missing parents (mode 0700 for new ones, as the
// rules ask for user data). Returns whether it exists as a folder afterwards.
bool MakeFolders(const std::string& folder);

}  // namespace morvex
