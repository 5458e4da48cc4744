#pragma once

// Reading manual page files: plain, gzip, bzip2 or xz (told by their first
// bytes, not their names), always in bounded steps, and finding the file a
// page really is (its symbolic links and a whole-file ".so" followed once,
// never out of its man tree).

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace morvex {

// The most bytes of one page, as stored and after decompression: the largest
// real pages (perlfunc, bash) are well under a megabyte.
inline constexpr std::uint64_t kMaxManPageBytes = 16ull << 20;
// What discovery reads of a page for its NAME section.
inline constexpr std::uint64_t kManHeadBytes = 16 * 1024;

// The page's bytes, decompressed. With `cut`, reading stops quietly after
// `limit` bytes (for the NAME section, near the top); without, a page of more
// is an error. Throws EBookError naming the file: not a regular file, too
// large, unreadable, damaged compressed data.
std::string ReadManFile(const std::string& path, std::uint64_t limit = kMaxManPageBytes, bool cut = false);

// The identity of a file on disk, which stamps what is cached of it.
struct ManFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const ManFileIdentity&) const = default;
};

// A page file found where it really is: the real path of `path` (symbolic
// links followed), which must be under the real path of `tree`; then, when
// the page is only a ".so" request, the file it names relative to `tree`
// (with or without a compression suffix), under the same rule. A second
// ".so" is not followed. Throws EBookError naming `path` with the reason:
// a link or request that leads out of the tree, a loop, a missing target.
struct ManPageFile {
    std::string path;  // the real path of the file whose text is the page
    std::string text;  // its bytes, decompressed, at most `limit`
    ManFileIdentity identity;
};
ManPageFile ResolveManPage(const std::string& path, const std::string& tree,
                           std::uint64_t limit = kMaxManPageBytes, bool cut = false);
// The same, with the real paths of the tree and of `path` known already (a
// walk works them out once).
ManPageFile ResolveManPageReal(const std::string& path, const std::string& real, const std::string& treeReal,
                               std::uint64_t limit, bool cut);
// The real path of a file or folder (symbolic links followed); empty when
// it does not exist.
std::string ManRealPath(const std::string& path);

// Why a page cannot be shown, in the words of the rest of the books.
namespace man_reason {
std::string LeadsOutside(const std::string& target);
std::string SoLoop(const std::string& target);
std::string SoMissing(const std::string& target);
std::string Binary();
}  // namespace man_reason

}  // namespace morvex
