#include "SettingsPlace.h"

#include <fcntl.h>
#include <unistd.h>

#include "ExIniFiles.h"
#include "XdgDirs.h"
#include "stdFiles.h"

namespace morvex {
namespace {

// The folder part of a path, with its "/"; "./" for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Whether the effective user may create files in `folder`: writing and
// searching it, as the kernel checks it (root passes, a read-only file
// system does not).
bool canCreateFilesIn(const std::string& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string ChooseSettingsPath(const std::string& programFile, const std::string& configHome) {
    // Without the program's own path (no /proc), "beside the program" would
    // be the current folder.
    if (!programFile.empty() && canCreateFilesIn(folderOf(programFile))) return SettingsPathFor(programFile);
    return MorvexFolder(configHome) + "morvexviewer.ini";
}

std::string CurrentSettingsPath() { return ChooseSettingsPath(ProgramFilePath(), XdgConfigHome()); }

bool MakeSettingsFolder(const std::string& settingsPath) { return MakeFolders(folderOf(settingsPath)); }

}  // namespace morvex
