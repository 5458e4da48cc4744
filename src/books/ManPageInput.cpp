/*
 * Turns a path into page text in two layers: the lower opens a file and unpacks it within a byte
 * limit, the upper decides which file may be opened. ResolveManPage works out real paths for
 * ResolveManPageReal, which checks them against the tree before ReadManFile runs, and checks a .so
 * target the same way. ReadManFile hands its descriptor to readOpened, which picks the packing
 * from the first chunk and feeds chunks to one Inflater until the stream ends, the file ends or
 * the limit is passed. Inflaters throw a bare reason, and readOpened adds the path to make an
 * EBookError.
 */
#include "ManPageInput.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "BookErrors.h"
#include "ManPageText.h"

namespace morvex {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Closes the descriptor on each way out, including a throw. It must have one owner, since a copy
// would close the same number twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

enum class Packing { Plain, Gzip, Bzip2, Xz };

// Each size test comes before the bytes it covers are looked at, so an empty or very short file
// falls through to Plain.
Packing packingOf(const unsigned char* head, std::size_t size) {
    if (size >= 2 && head[0] == 0x1f && head[1] == 0x8b) return Packing::Gzip;
    if (size >= 3 && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h') return Packing::Bzip2;
    if (size >= 6 && head[0] == 0xfd && head[1] == '7' && head[2] == 'z' && head[3] == 'X' && head[4] == 'Z' &&
        head[5] == 0)
        return Packing::Xz;
    return Packing::Plain;
}

// One decompressor behind one interface: take input, give output, say when
// the stream has ended.
class Inflater {
public:
    // Virtual because readOpened destroys the concrete inflater through a pointer to this base.
    virtual ~Inflater() = default;
    // Consumes from `in`/`inSize`, appends to `out` at most `room` bytes.
    // Returns whether the stream ended; throws the reason on damage.
    virtual bool step(const char*& in, std::size_t& inSize, std::string& out, std::size_t room) = 0;
};

class GzipInflater : public Inflater {
public:
    GzipInflater() {
        // 15 is zlib's largest window, and adding 32 makes it detect the header by itself.
        if (::inflateInit2(&z_, 15 + 32) != Z_OK) throw book_reason::Unreadable(ENOMEM);
    }
    ~GzipInflater() override { ::inflateEnd(&z_); }
    bool step(const char*& in, std::size_t& inSize, std::string& out, std::size_t room) override {
        const std::size_t before = out.size();
        // Grows the string by the full room so that zlib can write straight into it; the unused
        // tail is cut off after the call. With 100 bytes before, room for 65536 and 65000 left
        // over, the size goes to 65636 and back to 636.
        out.resize(before + room);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z_.avail_in = static_cast<uInt>(std::min<std::size_t>(inSize, UINT_MAX));
        z_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z_.avail_out = static_cast<uInt>(room);
        const int result = ::inflate(&z_, Z_NO_FLUSH);
        const std::size_t used = inSize - z_.avail_in;
        in += used;
        inSize -= used;
        out.resize(out.size() - z_.avail_out);
        if (result == Z_STREAM_END) return true;
        // Z_BUF_ERROR only means that no progress was possible. It is let through as "not ended",
        // and inflateChunk notices that nothing moved and returns for the next chunk.
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw book_reason::BadGzip(z_.msg != nullptr ? z_.msg : std::to_string(result));
        return false;
    }

private:
    z_stream z_{};
};

class Bzip2Inflater : public Inflater {
public:
    Bzip2Inflater() {
        if (BZ2_bzDecompressInit(&b_, 0, 0) != BZ_OK) throw book_reason::Unreadable(ENOMEM);
    }
    ~Bzip2Inflater() override { BZ2_bzDecompressEnd(&b_); }
    bool step(const char*& in, std::size_t& inSize, std::string& out, std::size_t room) override {
        const std::size_t before = out.size();
        out.resize(before + room);
        b_.next_in = const_cast<char*>(in);
        b_.avail_in = static_cast<unsigned>(std::min<std::size_t>(inSize, UINT_MAX));
        b_.next_out = out.data() + before;
        b_.avail_out = static_cast<unsigned>(room);
        const int result = BZ2_bzDecompress(&b_);
        const std::size_t used = inSize - b_.avail_in;
        in += used;
        inSize -= used;
        out.resize(out.size() - b_.avail_out);
        if (result == BZ_STREAM_END) return true;
        if (result != BZ_OK) throw book_reason::BadCompressedData("bzip2 " + std::to_string(result));
        return false;
    }

private:
    bz_stream b_{};
};

class XzInflater : public Inflater {
public:
    XzInflater() {
        // Caps the decoder's memory at 256 MiB. A file that needs more fails in step with an xz
        // reason, not here.
        if (::lzma_stream_decoder(&x_, 256u << 20, LZMA_CONCATENATED) != LZMA_OK) throw book_reason::Unreadable(ENOMEM);
    }
    ~XzInflater() override { ::lzma_end(&x_); }
    bool step(const char*& in, std::size_t& inSize, std::string& out, std::size_t room) override {
        const std::size_t before = out.size();
        out.resize(before + room);
        x_.next_in = reinterpret_cast<const uint8_t*>(in);
        x_.avail_in = inSize;
        x_.next_out = reinterpret_cast<uint8_t*>(out.data() + before);
        x_.avail_out = room;
        const lzma_ret result = ::lzma_code(&x_, inSize == 0 ? LZMA_FINISH : LZMA_RUN);
        const std::size_t used = inSize - x_.avail_in;
        in += used;
        inSize -= used;
        out.resize(out.size() - x_.avail_out);
        if (result == LZMA_STREAM_END) return true;
        if (result != LZMA_OK && result != LZMA_BUF_ERROR)
            throw book_reason::BadCompressedData("xz " + std::to_string(int(result)));
        return false;
    }

private:
    lzma_stream x_ = LZMA_STREAM_INIT;
};

// Gives null for Plain, so the caller has to deal with plain files first, as readOpened does.
std::unique_ptr<Inflater> inflaterFor(Packing packing) {
    switch (packing) {
    case Packing::Gzip: return std::make_unique<GzipInflater>();
    case Packing::Bzip2: return std::make_unique<Bzip2Inflater>();
    case Packing::Xz: return std::make_unique<XzInflater>();
    case Packing::Plain: break;
    }
    return nullptr;
}

std::string realPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result itself, hence the free below. On failure
    // errno is left for ResolveManPage to report.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string result(real);
    std::free(real);
    return result;
}

// Compares text only, so both paths must already be real ones. The closing slash keeps
// /usr/share/man2/x from counting as under /usr/share/man, and the root itself does not count
// either.
bool isUnder(const std::string& path, const std::string& root) {
    // An empty root means the tree could not be resolved. Without this test the base would become
    // "/" and every absolute file path would match.
    if (root.empty()) return false;
    const std::string base = root.back() == '/' ? root : root + "/";
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0;
}

// Replaces `raw` with the next chunk. At the end of the file `raw` is left empty, which the
// callers use as the end mark.
bool readChunk(int fd, const std::string& path, std::string& raw) {
    raw.resize(kChunk);
    ssize_t got = 0;
    do got = ::read(fd, raw.data(), raw.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) throw EBookError(path, book_reason::Unreadable(errno));
    raw.resize(static_cast<std::size_t>(got));
    return got > 0;
}

// Feeds `raw` (empty: the end of the file) through the inflater while there
// is room; returns whether the stream ended.
bool inflateChunk(Inflater& inflater, const std::string& raw, std::string& out, std::uint64_t limit) {
    const char* in = raw.data();
    std::size_t inSize = raw.size();
    while (out.size() <= limit) {
        // Leaves room for one byte beyond the limit, so that a page of exactly `limit` bytes can
        // be told from a longer one. With a limit of 16384 and no output yet the room is 16385;
        // with 16384 bytes out it is 1.
        const std::size_t room = std::min<std::uint64_t>(kChunk, limit + 1 - out.size());
        const std::size_t before = out.size();
        const std::size_t inBefore = inSize;
        if (inflater.step(in, inSize, out, room)) return true;
        if (out.size() == before && inSize == inBefore) return false;  // needs more input
    }
    return false;
}

std::string readOpened(int fd, const std::string& path, std::uint64_t limit, bool cut) {
    std::string raw;
    readChunk(fd, path, raw);
    const Packing packing = packingOf(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    std::string out;
    // Handles output past the limit: an error for a whole page, or exactly the first `limit` bytes
    // when only the head is wanted.
    auto over = [&] {
        if (!cut) throw EBookError(path, book_reason::TooLarge(limit));
        out.resize(limit);
        return out;
    };
    if (packing == Packing::Plain) {
        // The first chunk was read above to detect the packing, so it is appended before the next
        // read. An empty file gives an empty page.
        do {
            out += raw;
            if (out.size() > limit) return over();
        } while (readChunk(fd, path, raw));
        return out;
    }
    std::unique_ptr<Inflater> inflater;
    try {
        // Made inside the try because the constructors throw bare reasons too.
        inflater = inflaterFor(packing);
        while (true) {
            // Noted before inflating, so the empty chunk at the end of the file still goes through
            // the inflater once; only then does the loop give up.
            const bool more = !raw.empty();
            const bool ended = inflateChunk(*inflater, raw, out, limit);
            // Tested before `ended`, since a stream can finish on the very byte that passes the
            // limit.
            if (out.size() > limit) return over();
            if (ended) return out;
            if (!more) break;
            readChunk(fd, path, raw);
        }
    } catch (const std::string& reason) {
        throw EBookError(path, reason);
    }
    // The file ran out before its stream ended. A cut read keeps what was unpacked so far, while a
    // full read treats it as an error.
    if (cut) return out;
    throw EBookError(path, book_reason::TruncatedData());
}

}  // namespace

std::string ReadManFile(const std::string& path, std::uint64_t limit, bool cut) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The fstat below then turns both down, looking at
    // the opened file itself and not at the path again.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) throw EBookError(path, book_reason::Unreadable(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw EBookError(path, book_reason::Unreadable(errno));
    if (!S_ISREG(info.st_mode)) throw EBookError(path, book_reason::NotRegularFile());
    // Rejects an oversized stored file before reading it. A cut read skips this because it stops
    // early anyway; the unpacked size is checked separately in readOpened.
    if (!cut && static_cast<std::uint64_t>(info.st_size) > limit) throw EBookError(path, book_reason::TooLarge(limit));
    return readOpened(file.fd, path, limit, cut);
}

std::string ManRealPath(const std::string& path) {
    return realPath(path);
}

ManPageFile ResolveManPage(const std::string& path, const std::string& tree, std::uint64_t limit, bool cut) {
    // Cleared so that an older error is not reported below; ENOENT stands in if realpath set none.
    errno = 0;
    const std::string real = realPath(path);
    if (real.empty()) throw EBookError(path, book_reason::Unreadable(errno != 0 ? errno : ENOENT));
    return ResolveManPageReal(path, real, realPath(tree), limit, cut);
}

// `real` and `root` must come from realpath, because the containment test compares text. An empty
// `root` ends in the LeadsOutside error.
ManPageFile ResolveManPageReal(const std::string& path, const std::string& real, const std::string& root,
                               std::uint64_t limit, bool cut) {
    if (real.empty()) throw EBookError(path, book_reason::Unreadable(ENOENT));
    if (!isUnder(real, root)) throw EBookError(path, man_reason::LeadsOutside(real));
    ManPageFile page;
    page.path = real;
    page.text = ReadManFile(real, limit, cut);
    const std::optional<std::string> target = ManSoTarget(page.text);
    if (target) {
        if (!IsSafeManTarget(*target)) throw EBookError(path, man_reason::LeadsOutside(*target));
        std::string found;
        // The name as written is tried first, then with each suffix, and the first that exists
        // wins: man1/a.1, then man1/a.1.gz, and so on.
        for (const char* suffix : {"", ".gz", ".bz2", ".xz"}) {
            found = realPath(root + "/" + *target + suffix);
            if (!found.empty()) break;
        }
        if (found.empty()) throw EBookError(path, man_reason::SoMissing(*target));
        // A well-formed target can still be a symbolic link out of the tree, so the resolved path
        // is checked as well.
        if (!isUnder(found, root)) throw EBookError(path, man_reason::LeadsOutside(found));
        std::string text = ReadManFile(found, limit, cut);
        // Stopping at a second request means a cycle cannot run on; a page that names itself ends
        // here too.
        if (ManSoTarget(text)) throw EBookError(path, man_reason::SoLoop(*target));
        // From here the page is the target file, so the identity below is that of the target and
        // not of the file that asked for it.
        page.path = found;
        page.text = std::move(text);
    }
    struct stat info {};
    // When stat fails the page is still returned, with its identity left at zeros. The size is the
    // stored one, not the length of the text, and the time joins both parts: 1 s and 5 ns give
    // 1000000005.
    if (::stat(page.path.c_str(), &info) == 0) {
        page.identity = {info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size),
                         static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    return page;
}

namespace man_reason {
// `target` is either a resolved absolute path or, for a request refused by IsSafeManTarget, the
// text of the request as written.
std::string LeadsOutside(const std::string& target) {
    return target + " はマニュアルページのフォルダーの外を指しています";
}
std::string SoLoop(const std::string& target) {
    return ".so の参照先 " + target + " もまた .so で別のページを参照しています (参照は 1 回だけたどります)";
}
std::string SoMissing(const std::string& target) { return ".so の参照先 " + target + " がありません"; }
std::string Binary() { return "テキストではありません (バイナリファイルです)"; }
}  // namespace man_reason

}  // namespace morvex
