#pragma once

// The paths of books: links resolved inside a book's folder, the one
// containment check that every reader and the page reader share, and the
// folder helpers. The lowest file of the books: it includes no other, so that
// every reader and the table of formats can use it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvex {

// A link of a book resolved inside the book's root.
struct BookLink {
    // Relative to the root, ready to follow a base address: each step written
    // so that one decoding gives it back ("%" as "%25", a "?" or "#" of a name
    // as "%3F"/"%23", spaces and control characters as escapes, a colon in
    // the first step as "%3A" lest it read as a scheme), then the link's
    // "?query" and "#fragment" as they were (a stray "%" there as "%25").
    std::string path;
    // The same path decoded, without the query and fragment: the name of the
    // file (or, ending in "/", of the folder) under the root.
    std::string file;
};

// Resolves a link found in a book against the book's root folder, or gives
// nothing when the link leads outside the root or hides where it leads. The
// path is decoded once ("%2e", "%2f", "%5c" are a dot, a "/" and a "\"), "\"
// is taken as "/" as browsers do, the dot steps are taken out, and then the
// steps must stay under the root: ".." above it, an absolute path elsewhere,
// or an address with a scheme other than file:/// leave the book. Refused as
// well: a NUL, bytes that are not UTF-8 (overlong forms included), and an
// escape still left after the decoding that a second decoding would make a
// dot, a separator, a NUL or a "%" ("%252e%252e%252f"). `root` is the root's
// absolute path ending in "/"; absolute paths under it are made relative.
// With `root` "/", as for the pages inside an archive, an absolute path starts
// from the root. Only the text is looked at; BookFolder looks at the disk.
std::optional<BookLink> ResolveBookPath(std::string_view link, std::string_view root);

// ResolveBookPath's path alone.
std::optional<std::string> ResolveBookLink(std::string_view link, std::string_view root);

// Looked up by views, so that asking costs no copy of the name.
struct BookNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
using BookNames = std::unordered_set<std::string, BookNameHash, std::equal_to<>>;

// The symbolic links of the folders of books, as BookFolder found them,
// kept from one reading of a book to the next while a folder is unchanged
// (the same inode, modification and change times): a book is read by both
// indexes at the start and again when it is chosen, and listing its hundreds
// of folders each time costs more than reading it. Safe to share between
// threads.
class BookFolderCache {
public:
    // The names of a folder's symbolic links, shared by every reading that
    // finds the folder as it was listed.
    using Links = std::shared_ptr<const BookNames>;
    // `clock` gives the time now (a test's own), in seconds.
    explicit BookFolderCache(std::function<std::time_t()> clock = [] { return std::time(nullptr); })
        : clock_(std::move(clock)) {}
    // The links of the folder at the real path `folder`, when it was listed
    // as it is now; null otherwise.
    Links Find(const std::string& folder, const struct stat& now) const;
    void Store(const std::string& folder, const struct stat& now, Links links);

private:
    struct Listing {
        std::uint64_t inode;
        std::int64_t modified;
        std::int64_t changed;
        Links links;
    };
    std::function<std::time_t()> clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

// A book's folder on disk, where a path that ResolveBookPath kept must also
// really lie: every folder on the way and the file itself are followed
// through their symbolic links, and what they lead to must be under the real
// path of the root. A path that does not exist (yet) counts as inside when
// the part of it that exists is and no missing step is a dangling link. What
// it learns of each folder is kept, so a book of many links in few folders
// costs one look at each folder (none for a folder the cache has seen as it
// is). Used by one thread at a time.
class BookFolder {
public:
    explicit BookFolder(std::string root, BookFolderCache* cache = nullptr);
    // `file` is BookLink::file: decoded, relative to the root.
    bool Contains(std::string_view file);

private:
    struct Folder {
        bool inside = false;
        bool listed = false;           // it is there and was read
        std::string real;              // its real path, with "/"
        BookFolderCache::Links links;  // the names of its symbolic links; null: none
        bool isLink(std::string_view name) const { return links && !links->empty() && links->count(name) != 0; }
    };
    const Folder& folder(std::string_view relative);
    void list(Folder& folder) const;
    bool under(const std::string& real) const;

    std::string root_;
    std::string realRoot_;  // ends in "/"
    BookFolderCache* cache_;
    std::unordered_map<std::string, Folder, BookNameHash, std::equal_to<>> folders_;
    // The folder asked for last: a book's links come folder by folder.
    std::string lastRelative_;
    const Folder* last_ = nullptr;
};

// Resolves the links of one book and counts those it refused, so that a
// reader can say how many it left out. With `onDisk`, the root is a folder
// whose pages are plain files, and a link must also lead inside it on disk
// (BookFolder, with the cache when one is given); without, the pages live
// inside a file and only the text counts.
class BookLinkResolver {
public:
    explicit BookLinkResolver(std::string root, bool onDisk = false, BookFolderCache* cache = nullptr);
    std::optional<std::string> operator()(std::string_view link);
    // The same check, for a link that is no part of the outline (a home
    // page): not counted when refused.
    std::optional<std::string> Uncounted(std::string_view link);
    // Counts a link refused for a reason of the reader's own.
    void Refuse() { ++outside_; }
    std::size_t outside() const { return outside_; }
    const std::string& root() const { return root_; }

private:
    std::string root_;
    std::unique_ptr<BookFolder> folder_;
    std::size_t outside_ = 0;
};

// Whether `text` ends in `suffix`, ASCII letters matched without regard to
// case, as the suffixes of book files are.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

// Whether the real path of `path` (every link followed) is `folder` or lies
// under the real path of `folder`; false when either does not exist.
bool RealPathIsInside(const std::string& path, const std::string& folder);

// The addresses (file: URLs, as FileFolderUrl(root) + the encoded relative
// path) of every HTML page (".html", ".htm", letter case ignored) under the
// folder `root`, in a stable order, at most `limit`: a book's pages, also
// those its index does not name. A symbolic link is followed only when it
// leads inside the root's real path, and a folder is walked once whatever
// leads to it, so nothing outside the book is listed and a loop ends.
std::vector<std::string> BookFolderPages(const std::string& root, std::size_t limit = 200000);

// "file://" and the folder's absolute path, percent-encoded, with one "/" at
// the end: a base address that the controller can append paths to.
std::string FileFolderUrl(std::string_view folder);

// Percent-encodes the bytes of one address part that are not allowed in a
// path segment (everything but letters, digits, "-._~" and "!$&'()*+,;=:@").
std::string PercentEncodeSegment(std::string_view text);

// The folder of a file path, ending in "/"; and a folder path with exactly one
// "/" at its end, with "." and ".." steps taken out.
std::string FolderOf(std::string_view path);
std::string NormalFolder(std::string_view folder);

}  // namespace morvex
