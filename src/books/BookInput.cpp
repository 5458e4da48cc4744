#include "BookInput.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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
