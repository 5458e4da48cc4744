#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// The books whose pages are served from inside their file, by the host name
// their addresses carry: a Qt help file by its namespace, a CHM file by a key
// made from its name and place. The provider fills it as it finds and reads
// books; the page handler asks it on every request, from any thread. Host
// names are matched without regard to letter case, as a browser lowers them.
class BookArchives {
public:
    void AddQtHelp(const std::string& namespaceName, const std::string& file);
    void AddChm(const std::string& key, const std::string& file);
    std::optional<std::string> QtHelpFile(std::string_view namespaceName) const;
    std::optional<std::string> ChmFile(std::string_view key) const;

    // A host name for a CHM file: its name in lower-case letters, digits and
    // "-", and a hash of its path, so that two files of one name differ.
    static std::string ChmKey(const std::string& path);

private:
    static std::string lower(std::string_view text);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> qtHelp_;
    std::map<std::string, std::string> chm_;
};

}  // namespace morvex
