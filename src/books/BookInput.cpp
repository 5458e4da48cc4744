#include "BookInput.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

#include "BookErrors.h"

namespace morvex {
namespace {

// Opens without blocking on anything that is not a plain file and checks what
// was opened, so that the file checked is the file read.
int openChecked(const std::string& path, std::uint64_t limit, std::uint64_t* size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw EBookError(path, book_reason::Unreadable(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw EBookError(path, book_reason::Unreadable(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EBookError(path, book_reason::NotRegularFile());
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        ::close(fd);
        throw EBookError(path, book_reason::TooLarge(limit));
    }
    *size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

void silentStructured(void*, xmlErrorPtr) {}
void silentGeneric(void*, const char*, ...) {}

}  // namespace

std::uint64_t CheckBookFile(const std::string& path, std::uint64_t limit) {
    std::uint64_t size = 0;
    ::close(openChecked(path, limit, &size));
    return size;
}

BookFileInput::BookFileInput(const std::string& path, std::uint64_t limit) : path_(path), limit_(limit) {
    const int fd = openChecked(path, limit, &size_);
    gzFile file = ::gzdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        throw EBookError(path, book_reason::Unreadable(ENOMEM));
    }
    ::gzbuffer(file, 64 * 1024);
    file_ = file;
}

bool BookFileInput::compressed() const {
    return ::gzdirect(static_cast<gzFile>(file_)) == 0;
}

BookFileInput::~BookFileInput() {
    if (file_ != nullptr) ::gzclose(static_cast<gzFile>(file_));
}

std::size_t BookFileInput::Read(char* buffer, std::size_t size) {
    auto* file = static_cast<gzFile>(file_);
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX / 2));
    const int got = ::gzread(file, buffer, chunk);
    int error = Z_OK;
    const char* message = ::gzerror(file, &error);
    if (got < 0 || (error != Z_OK && error != Z_BUF_ERROR)) {
        if (error == Z_ERRNO) throw EBookError(path_, book_reason::Unreadable(errno));
        throw EBookError(path_, book_reason::BadGzip(message != nullptr ? message : "?"));
    }
    // zlib reports a stream that ends before its trailer as a plain end of
    // data with Z_BUF_ERROR set.
    if (got == 0 && error == Z_BUF_ERROR) throw EBookError(path_, book_reason::TruncatedGzip());
    produced_ += static_cast<std::uint64_t>(got);
    if (produced_ > limit_) throw EBookError(path_, book_reason::TooLarge(limit_));
    return static_cast<std::size_t>(got);
}

std::string InflateBounded(const std::string& path, std::string_view data, std::uint64_t limit,
                           std::uint64_t sizeHint) {
    constexpr std::size_t kStep = 256 * 1024;
    z_stream stream{};
    if (::inflateInit(&stream) != Z_OK) throw EBookError(path, book_reason::Unreadable(ENOMEM));
    std::string out;
    // The claimed size is only believed up to a step's worth beyond what is
    // certain to fit.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({sizeHint, limit, 16u << 20})));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    int result = Z_OK;
    std::size_t consumed = 0;
    while (result != Z_STREAM_END) {
        // zlib counts input in uInt: hand it over in pieces.
        if (stream.avail_in == 0 && consumed < data.size()) {
            const std::size_t piece = std::min<std::size_t>(data.size() - consumed, 1u << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        const std::size_t before = out.size();  // never above the limit here
        // One byte past the limit at most, so that passing it is seen.
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, limit - before + 1));
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        result = ::inflate(&stream, Z_NO_FLUSH);
        out.resize(before + (room - stream.avail_out));
        if (out.size() > limit) {
            ::inflateEnd(&stream);
            throw EBookError(path, book_reason::TooLarge(limit));
        }
        if (result == Z_STREAM_END) break;
        const bool stuck = result == Z_BUF_ERROR && stream.avail_in == 0 && consumed == data.size();
        if ((result != Z_OK && result != Z_BUF_ERROR) || stuck) {
            const std::string detail = stream.msg != nullptr ? stream.msg : "?";
            ::inflateEnd(&stream);
            throw EBookError(path, stuck ? book_reason::TruncatedData() : book_reason::BadCompressedData(detail));
        }
    }
    ::inflateEnd(&stream);
    return out;
}

std::string ReadBookFile(const std::string& path, std::uint64_t limit) {
    std::uint64_t size = 0;
    const int fd = openChecked(path, limit, &size);
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw EBookError(path, book_reason::Unreadable(error));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

void PrepareXmlLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { ::xmlInitParser(); });
}

QuietXmlErrors::QuietXmlErrors()
    : structured_(reinterpret_cast<void*>(xmlStructuredError)),
      structuredContext_(xmlStructuredErrorContext),
      generic_(reinterpret_cast<void*>(xmlGenericError)),
      genericContext_(xmlGenericErrorContext) {
    ::xmlSetStructuredErrorFunc(nullptr, silentStructured);
    ::xmlSetGenericErrorFunc(nullptr, silentGeneric);
}

QuietXmlErrors::~QuietXmlErrors() {
    ::xmlSetStructuredErrorFunc(structuredContext_, reinterpret_cast<xmlStructuredErrorFunc>(structured_));
    ::xmlSetGenericErrorFunc(genericContext_, reinterpret_cast<xmlGenericErrorFunc>(generic_));
}

}  // namespace morvex
