#pragma once

// The paths of books: links resolved inside a book's folder, and the folder
// helpers the readers share. The lowest file of the books: it includes no
// other, so that every reader and the table of formats can use it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvex {

// Resolves a link found in a book against the book's root folder and gives the
// path relative to that root, with any "?query" and "#fragment" kept, or
// nothing when the link leads outside the root: ".." above it (also written
// "%2e%2e"), an absolute path elsewhere, or an address with a scheme. "\" in
// the path is taken as "/", as browsers do. `root` is the root's absolute path
// ending in "/"; absolute paths under it are made relative. With `root` "/",
// as for the pages inside an archive, an absolute path starts from the root.
// The path is ready to follow a base address: a "%" that starts no escape is
// written "%25", and a colon in the first step "%3A" (lest it read as a
// scheme).
std::optional<std::string> ResolveBookLink(std::string_view link, std::string_view root);

// Counts the links that ResolveBookLink refused, so that a reader can say how
// many it left out.
class BookLinkResolver {
public:
    explicit BookLinkResolver(std::string root) : root_(std::move(root)) {}
    std::optional<std::string> operator()(std::string_view link) {
        std::optional<std::string> path = ResolveBookLink(link, root_);
        if (!path) ++outside_;
        return path;
    }
    // Counts a link refused for a reason of the reader's own.
    void Refuse() { ++outside_; }
    std::size_t outside() const { return outside_; }
    const std::string& root() const { return root_; }

private:
    std::string root_;
    std::size_t outside_ = 0;
};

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
