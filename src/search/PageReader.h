#pragma once

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace morvex {

// What tells whether a page has changed since it was indexed: for a file its
// size, modification time and identity (device, inode and change time, so
// that a file replaced by another of the same size and time counts as
// changed); for a page inside a book, the book file's.
struct PageStamp {
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t identity = 0;
    bool operator==(const PageStamp&) const = default;

    // The stamp of the file at `path` (links followed); nothing when it is
    // not a file of at most `maxBytes`.
    static std::optional<PageStamp> OfFile(const char* path, std::int64_t maxBytes);
};

// Reads the bytes of the pages at some kind of address, for the full-text
// indexer. Local files are read by LocalPageReader; a reader for the pages
// inside books (qthelp:, CHM) plugs in beside it. The indexer calls it from
// several threads at once (Stamp from its own, Read from each of the
// extractor's), so a reader keeps no state that calls change.
class PageReader {
public:
    virtual ~PageReader() = default;
    // Whether this reader serves the address.
    virtual bool Handles(const QUrl& address) const = 0;
    // The page's stamp; nullopt when there is no such page (any more).
    virtual std::optional<PageStamp> Stamp(const QUrl& address) const = 0;
    // The page's bytes; nullopt when it cannot be read.
    virtual std::optional<QByteArray> Read(const QUrl& address) const = 0;
    // Whether the page is read after every page for which this is false
    // (pages of a book that is large and searched by name first).
    virtual bool IndexLast(const QUrl&) const { return false; }
};

using PageReaders = std::vector<std::shared_ptr<const PageReader>>;

// Local HTML files (file: addresses); pages larger than `maxBytes` are left
// out, since a reference page is never that large and the text of a huge
// generated file would only swell the index.
class LocalPageReader : public PageReader {
public:
    explicit LocalPageReader(std::int64_t maxBytes = 32 << 20) : maxBytes_(maxBytes) {}
    bool Handles(const QUrl& address) const override;
    std::optional<PageStamp> Stamp(const QUrl& address) const override;
    std::optional<QByteArray> Read(const QUrl& address) const override;

private:
    std::int64_t maxBytes_;
};

}  // namespace morvex
