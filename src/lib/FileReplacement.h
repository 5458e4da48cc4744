#pragma once

// Replacing the whole text of a small file, such as the settings file, so that
// a reader, a crash or a full disk never meets half of it, and so that the file
// stays the same file for everyone who uses it.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace morvex {

// Writes like write(2). ReplaceFile goes through one of these so that tests
// can make a save fail or stop halfway.
using WriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Replaces the text of the file at `path` with `text`: it is written to a new
// file in the same folder, flushed to disk and renamed over the old one, so the
// file is always either the old or the new text in full.
// - A symbolic link, or a chain of them, is followed: the links stay and the
//   file they lead to gets the text, also when it does not exist yet.
// - The new file gets the old one's owner, group and permission bits; a file
//   made anew gets the mode 0666 less the umask, as any new file.
// - Temporary files that earlier saves left behind because they were killed
//   are removed first; one of a save that is still running stays.
// Nothing is changed, no temporary file is left, and EFileWriteError with the
// path and the reason is thrown, when the text cannot be put in place whole or
// the file would not stay the same file: anything but a regular file (or a
// link to one), a file with other names (hard links, which would keep the old
// text), a file or folder the user may not write, a full disk, an owner or a
// group that the new file cannot be given.
void ReplaceFile(const std::string& path, const std::string& text, const WriteFunction& write);

}  // namespace morvex
