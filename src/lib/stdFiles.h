#pragma once

#include <string>
#include <vector>

namespace morvex {

// Attribute bits of the directory search, as the original program used them.
inline constexpr int faReadOnly = 1;
inline constexpr int faHidden = 2;
inline constexpr int faSysFile = 4;
inline constexpr int faVolumeID = 8;
inline constexpr int faDirectory = 16;
inline constexpr int faArchive = 32;
inline constexpr int faAnyFile = 63;

// `pattern` is a folder followed by a name pattern of the form "*suffix"
// (letter case of the suffix ignored). Appends the bare name of every matching
// entry of the folder, folders and hidden entries included unless `attributes`
// excludes them, sorted by upper-cased name so the order does not depend on the
// file system. Returns whether it added any; a folder that cannot be read adds
// nothing and reports nothing.
bool FindFilesToList(const std::string& pattern, int attributes, std::vector<std::string>& list);

// The full path of the running program file (from /proc/self/exe).
std::string ProgramFilePath();

// The first line of a text file as the catalog reads it: up to its first LF
// (or Ctrl-Z, or NUL), every CR left out, and no further than its first "|"
// (which is kept), since only the caption before it is wanted. Throws
// EInOutError with the system's error number when the file cannot be opened
// or read; anything but a regular file is refused without being read, so a
// FIFO cannot block. Files of 4 GiB or more are refused too.
std::string ReadFirstLine(const std::string& path);

}  // namespace morvex
