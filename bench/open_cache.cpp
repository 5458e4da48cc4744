// The baseline of search_command_bench: a process that does nothing but open
// the keyword cache the search command answers from ($XDG_CACHE_HOME/
// morvexviewer/keywords/) and read each of its files whole, as the command
// must at least do.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

int main() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache == nullptr) return 2;
    const std::string folder = std::string(cache) + "/morvexviewer/keywords/";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 1;
    std::vector<char> buffer(1 << 20);
    std::size_t files = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = ::open((folder + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
        ++files;
    }
    ::closedir(dir);
    return files > 0 ? 0 : 1;
}
