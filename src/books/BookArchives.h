#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morvex {

// Which file serves the pages of an address of a book's own scheme, by the
// scheme and the key its format reads from the address (for the formats of
// addresses with a host, the host name: a Qt help file's namespace, a CHM
// file's key). The provider fills it as it finds and reads books; the page
// reader asks it on every request, from any thread. Keys are matched without
// regard to letter case, as a browser lowers host names.
class BookArchives {
public:
    void Add(std::string_view scheme, std::string_view key, const std::string& file);
    std::optional<std::string> File(std::string_view scheme, std::string_view key) const;

    // A host name for a file: its name without its extension in lower-case
    // letters, digits and "-", and a hash of its whole path, so that two files
    // of one name differ.
    static std::string FileHost(const std::string& path);

private:
    static std::string lower(std::string_view text);

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> files_;
};

}  // namespace morvex
