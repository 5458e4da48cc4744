#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvex {

// The most bytes of XML that a reader takes from one book file, before or
// after decompression: far above any real book, far below what would exhaust
// the memory of the outline.
inline constexpr std::uint64_t kMaxBookTextBytes = 256ull << 20;

// The size of a book file, after checking that it is a regular file (a FIFO
// or a device is never opened) of at most `limit` bytes. Throws EBookError
// naming the file otherwise.
std::uint64_t CheckBookFile(const std::string& path, std::uint64_t limit);

// Streams the bytes of a book file that may be gzip-compressed (told by its
// content, not its name). A stream cut short, corrupt data and more than
// `limit` bytes out are errors that name the file.
class BookFileInput {
public:
    BookFileInput(const std::string& path, std::uint64_t limit);
    ~BookFileInput();
    BookFileInput(const BookFileInput&) = delete;
    BookFileInput& operator=(const BookFileInput&) = delete;

    // Up to `size` bytes; 0 at the end. Throws EBookError.
    std::size_t Read(char* buffer, std::size_t size);
    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }  // of the file, as stored
    bool compressed() const;

private:
    std::string path_;
    void* file_ = nullptr;  // gzFile
    std::uint64_t size_ = 0;
    std::uint64_t produced_ = 0;
    std::uint64_t limit_;
};

// Inflates a zlib stream read from the book `path` in bounded steps: never
// more than `limit` bytes out, whatever the stream or the size a header
// claimed (`sizeHint`, taken only as a first guess of the room needed).
// Throws EBookError naming the book when the data would pass the limit, is
// damaged or ends early.
std::string InflateBounded(const std::string& path, std::string_view data, std::uint64_t limit,
                           std::uint64_t sizeHint = 0);

// A whole small file (an Info.plist): the same checks, no decompression.
std::string ReadBookFile(const std::string& path, std::uint64_t limit);

// Makes libxml2 ready for use from several threads at once; every reader
// calls it before its first parse.
void PrepareXmlLibrary();

// While it lives, libxml2 reports nothing on this thread's standard error:
// each reader collects the errors of its own parse instead.
class QuietXmlErrors {
public:
    QuietXmlErrors();
    ~QuietXmlErrors();
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    void* structured_;
    void* structuredContext_;
    void* generic_;
    void* genericContext_;
};

}  // namespace morvex
