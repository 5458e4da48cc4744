#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SiteKeywords.h"

namespace morvex {

// What a cached index was made from: the site (its file, or the folder of a
// docset), and the files it was read from: their sizes together, the latest
// of their modification times, and a hash of their identities (device,
// inode, change time) and of each one's own size and time. A file changed since, or
// replaced by another (a docset's docSet.dsidx rewritten inside a folder
// that itself looks the same), gives another stamp.
struct SiteStamp {
    std::string path;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t identity = 0;

    bool operator==(const SiteStamp&) const = default;
    // The stamp of the file now; nullopt when it cannot be looked at.
    static std::optional<SiteStamp> Of(const std::string& path);
    // The stamp of the site at `path` read from `sources`; nullopt when one
    // of them cannot be looked at.
    static std::optional<SiteStamp> Of(const std::string& path, const std::vector<std::string>& sources);
};

// The keyword indexes of sites on disk, one file per site under
// $XDG_CACHE_HOME/morvexviewer/keywords/, named by a hash of the site's path
// and holding its stamp, so that the next start reads a site's index back
// instead of reading the site again. Files are written whole under another
// name and then renamed, so a reader never sees half of one. Safe to use from
// several threads for different sites.
class KeywordCache {
public:
    // `folder` ends in "/"; it is made when the first index is written.
    explicit KeywordCache(std::string folder);

    // The default place: MorvexFolder(XdgCacheHome()) + "keywords/".
    static std::string DefaultFolder();

    // The index made from exactly this stamp, or nullptr: none, made from
    // another version of the file, or unreadable (then the file is removed).
    std::shared_ptr<const SiteKeywords> Read(const SiteStamp& stamp) const;
    // Returns whether the index is on disk now; failing to write is no error.
    bool Write(const SiteStamp& stamp, const SiteKeywords& keywords) const;
    // Removes the files of sites that no longer exist.
    void Prune() const;

    std::string FileFor(const std::string& sitePath) const;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace morvex
