/*
 * Opens one CHM file through chmlib and copies objects, names and #SYSTEM facts out of it. The
 * constructor checks the signature and, under Checks::Validate, keeps the layout ValidateChm
 * returns before chmlib opens the file; Read then turns down objects outside that layout.
 * ReadSystem goes through Read and so keeps the same bounds, while TopFiles and Pages walk
 * chmlib's directory with callbacks that gather names. The descriptor and the chmlib handle both
 * last until the destructor.
 */
#include "ChmArchive.h"

#include <chm_lib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "BookErrors.h"
#include "BookInput.h"

namespace morvex {
namespace {

// ReadSystem passes this as the limit to Read, so a #SYSTEM object above 1 MiB counts as absent
// and leaves the defaults.
constexpr std::uint64_t kMaxSystemBytes = 1u << 20;

// Stops at the first NUL or at `size`, whichever comes first, so a field without a terminator is
// not read past its record: seven bytes "a.hhc\0\0" give five characters.
std::string cString(const unsigned char* data, std::size_t size) {
    std::size_t n = 0;
    while (n < size && data[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(data), n);
}

}  // namespace

ChmArchive::ChmArchive(const std::string& path, Checks checks) : path_(path) {
    CheckBookFile(path, std::numeric_limits<std::uint64_t>::max());
    // O_NONBLOCK keeps the open from hanging when the path names a FIFO without a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw EBookError(path, book_reason::Unreadable(errno));
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here. file_ is still null on every way into the handler.
    try {
        char signature[4] = {};
        // A file shorter than four bytes gives a short count and is refused like one with a wrong
        // signature.
        if (::pread(fd_, signature, sizeof signature, 0) != 4 || std::memcmp(signature, "ITSF", 4) != 0)
            throw EBookError(path, book_reason::NotChm());
        if (checks == Checks::Validate) {
            layout_ = ValidateChm(fd_, path);
        } else {
            // layout_ stays empty in this mode, so Read must skip its Contains test.
            trusted_ = true;
        }
        // chmlib opens the file by name: the name of the descriptor checked
        // gives it that very file, even if another has taken its path since.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        file_ = ::chm_open(::access(self.c_str(), R_OK) == 0 ? self.c_str() : path.c_str());
        if (file_ == nullptr) throw EBookError(path, book_reason::NotChm());
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

ChmArchive::~ChmArchive() {
    if (file_ != nullptr) ::chm_close(file_);
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> ChmArchive::Read(std::string_view objectPath, std::uint64_t limit) const {
    const std::string name(objectPath);
    // chmlib takes a C string: a NUL inside the name would cut it short and look up a different
    // object.
    if (name.empty() || name.size() > CHM_MAX_PATHLEN || name.find('\0') != std::string::npos) return std::nullopt;
    chmUnitInfo unit{};
    if (::chm_resolve_object(file_, name.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    // Compared before the buffer is allocated, so an object that claims a huge length costs no
    // memory.
    if (unit.length > limit) return std::nullopt;
    // The validator has seen every object; this keeps to what it saw.
    if (!trusted_ && !layout_.Contains(unit.space, unit.start, unit.length)) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(unit.length), '\0');
    LONGUINT64 done = 0;
    // One call may return less than was asked for, so each round goes on from `done`. A failure
    // halfway gives nothing rather than a partial object; an object of length 0 skips the loop and
    // gives an empty string.
    while (done < unit.length) {
        const LONGINT64 got = ::chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(bytes.data()) + done,
                                                    done, static_cast<LONGINT64>(unit.length - done));
        if (got <= 0) return std::nullopt;
        done += static_cast<LONGUINT64>(got);
    }
    return bytes;
}

std::vector<std::string> ChmArchive::TopFiles() const {
    std::vector<std::string> names;
    ::chm_enumerate_dir(
        file_, "/", CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
        [](chmFile*, chmUnitInfo* unit, void* context) -> int {
            auto* list = static_cast<std::vector<std::string>*>(context);
            std::string name = unit->path;
            // "/book.hhc" is kept as "book.hhc"; "/" alone and "/dir/page.htm", which has a second
            // slash, are passed over.
            if (name.size() > 1 && name[0] == '/' && name.find('/', 1) == std::string::npos)
                list->push_back(name.substr(1));
            return CHM_ENUMERATOR_CONTINUE;
        },
        &names);
    return names;
}

std::vector<std::string> ChmArchive::Pages() const {
    std::vector<std::string> names;
    ::chm_enumerate(
        file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
        [](chmFile*, chmUnitInfo* unit, void* context) -> int {
            auto* list = static_cast<std::vector<std::string>*>(context);
            const std::string_view name = unit->path;
            auto endsWith = [&](std::string_view suffix) {
                if (name.size() <= suffix.size()) return false;
                for (std::size_t i = 0; i < suffix.size(); ++i) {
                    const char c = name[name.size() - suffix.size() + i];
                    // Only the name is lowered, and only its ASCII letters, so suffixes must be
                    // given in lower case: "/A/INDEX.HTM" matches ".htm".
                    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != suffix[i]) return false;
                }
                return true;
            };
            if (!name.empty() && name[0] == '/' && (endsWith(".htm") || endsWith(".html")))
                list->emplace_back(name);
            // Tested after the name is added, so the walk ends with exactly kMaxPages names; pages
            // after that are left out without an error.
            return list->size() < kMaxPages ? CHM_ENUMERATOR_CONTINUE : CHM_ENUMERATOR_SUCCESS;
        },
        &names);
    return names;
}

ChmArchive::System ChmArchive::ReadSystem() const {
    System system;
    const std::optional<std::string> bytes = Read("/#SYSTEM", kMaxSystemBytes);
    if (!bytes || bytes->size() < 4) return system;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    // A version word, then records of a code word, a length word and data.
    std::size_t at = 4;
    // A record needs its four header bytes; up to three bytes left at the end are ignored.
    while (at + 4 <= bytes->size()) {
        // Both words are little-endian: 03 00 05 00 is code 3 with five bytes of data.
        const unsigned code = data[at] | (data[at + 1] << 8);
        const std::size_t length = data[at + 2] | (data[at + 3] << 8);
        at += 4;
        // A record that claims more than is left ends the parse, and the fields read before it are
        // kept.
        if (at + length > bytes->size()) break;
        const unsigned char* field = data + at;
        switch (code) {
            case 0: system.contentsFile = cString(field, length); break;
            case 1: system.indexFile = cString(field, length); break;
            case 2: system.defaultTopic = cString(field, length); break;
            case 3: system.title = cString(field, length); break;
            case 4:
                // The top byte is widened to unsigned first, as shifting a value of 128 or more by
                // 24 would overflow an int. Bytes 09 04 00 00 give 1033.
                if (length >= 4) system.locale = field[0] | (field[1] << 8) | (field[2] << 16) | (std::uint32_t(field[3]) << 24);
                break;
            default: break;
        }
        at += length;
    }
    return system;
}

}  // namespace morvex
