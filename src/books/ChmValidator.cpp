/*
 * Checks a CHM file's headers, directory and LZX tables against the file's size and the limits
 * chmlib works with, and throws EBookError at the first mismatch. The order in Run is fixed: the
 * headers give the offsets and the chunk size, the directory walk fills the map of named units,
 * and the last step looks up the LZX objects in that map and checks the ranges. Each step relies
 * on bounds the earlier ones have established. The result is a ChmLayout, whose Contains tells
 * whether a range lies within its section.
 */
#include "ChmValidator.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "BookErrors.h"

namespace morvex {
namespace {

// The sizes and limits chmlib works with (chm_lib.c).
constexpr std::uint64_t kItsfV2Bytes = 0x58;
constexpr std::uint64_t kItsfV3Bytes = 0x60;
constexpr std::uint64_t kItspBytes = 0x54;
constexpr std::uint64_t kPmglBytes = 0x14;
constexpr std::uint64_t kPmgiBytes = 0x08;
constexpr std::uint64_t kMaxPathBytes = 512;      // CHM_MAX_PATHLEN
constexpr std::uint64_t kBlockSlack = 6144;       // room chmlib adds to a compressed block
constexpr std::uint64_t kResetTableBytes = 0x28;  // the reset table's header
constexpr std::uint64_t kMaxControlBytes = 256;   // chm_open's buffer
// Real files use 4 KiB chunks and 32 KiB blocks; these are far above both.
constexpr std::uint64_t kMinChunkBytes = 0x20;
constexpr std::uint64_t kMaxChunkBytes = 1u << 20;
// The directory is read into memory in one piece, so this also bounds that buffer.
constexpr std::uint64_t kMaxDirectoryBytes = 64u << 20;
constexpr std::uint64_t kMaxBlockBytes = 2u << 20;

constexpr const char* kResetTable =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
constexpr const char* kControlData = "::DataSpace/Storage/MSCompressed/ControlData";
constexpr const char* kContent = "::DataSpace/Storage/MSCompressed/Content";

std::string headerReason() { return "CHM ファイルの見出し (ITSF) が正しくありません"; }
std::string directoryReason(const std::string& detail) {
    return "CHM ファイルの目録が正しくありません (" + detail + ")";
}
std::string objectReason(const std::string& name) {
    return "CHM ファイルの項目 " + name + " がその区画の外を指しています";
}
std::string controlReason(const std::string& detail) {
    return "CHM ファイルの LZX の制御データが正しくありません (" + detail + ")";
}
std::string blocksReason(const std::string& detail) { return book_reason::BadChmBlocks() + " (" + detail + ")"; }

// Runs from the last byte to the first, so 34 12 gives 0x1234. At most 8 bytes fit the result.
std::uint64_t le(const unsigned char* data, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | data[i];
    return value;
}
std::int32_t le32s(const unsigned char* data) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(le(data, 4))); }

// a + b <= limit, without wrapping.
bool fits(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a <= limit && b <= limit - a; }

// A compressed number as chmlib reads it, seven bits a byte, high bit set on
// all but the last; one that does not end inside the chunk or that would
// overflow is refused.
bool readNumber(const unsigned char*& at, const unsigned char* end, std::uint64_t& value) {
    value = 0;
    while (at < end) {
        const unsigned char byte = *at++;
        // Checked before the shift: if one of the top seven bits is set, shifting by 7 would lose
        // it. The bytes 81 00 give 1, then 1 × 128 + 0 = 128.
        if ((value >> 57) != 0) return false;
        value = (value << 7) | (byte & 0x7f);
        if (byte < 0x80) return true;
    }
    return false;
}

// One entry of the directory. In space 0, start counts from the layout's dataOffset in the file;
// in space 1 it counts within the decompressed content.
struct Unit {
    std::string name;
    std::uint64_t space = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

class Validation {
public:
    Validation(int fd, const std::string& path) : fd_(fd), path_(path) {}

    ChmLayout Run() {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) fail(book_reason::Unreadable(errno));
        layout_.fileBytes = static_cast<std::uint64_t>(info.st_size);
        readHeaders();
        readDirectory();
        readSections();
        return layout_;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const { throw EBookError(path_, reason); }

    std::string bytesAt(std::uint64_t at, std::uint64_t length, const std::string& reason) const {
        // The range is tested before the buffer is made, so a wrong length cannot ask for more
        // memory than the file has bytes.
        if (!fits(at, length, layout_.fileBytes)) fail(reason);
        std::string bytes(static_cast<std::size_t>(length), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fail(book_reason::Unreadable(errno));
            // The range lay within the size that fstat gave, so an early end means the file has
            // shrunk since.
            if (got == 0) fail(reason);
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

    void readHeaders() {
        if (layout_.fileBytes < kItsfV3Bytes) fail(headerReason());
        const std::string itsf = bytesAt(0, kItsfV3Bytes, headerReason());
        const auto* h = reinterpret_cast<const unsigned char*>(itsf.data());
        const std::int32_t version = le32s(h + 4);
        const std::int32_t headerBytes = le32s(h + 8);
        if (std::memcmp(h, "ITSF", 4) != 0 || (version != 2 && version != 3) ||
            headerBytes < static_cast<std::int32_t>(version == 2 ? kItsfV2Bytes : kItsfV3Bytes))
            fail(headerReason());
        const std::uint64_t dirOffset = le(h + 0x48, 8);
        const std::uint64_t dirBytes = le(h + 0x50, 8);
        if (!fits(dirOffset, dirBytes, layout_.fileBytes)) fail(directoryReason("ファイルの外"));
        // Only version 3 has the data offset in its header; in version 2 the data begins right
        // after the directory. The sum cannot wrap, because fits has just passed.
        layout_.dataOffset = version == 3 ? le(h + 0x58, 8) : dirOffset + dirBytes;
        if (layout_.dataOffset > layout_.fileBytes) fail(headerReason());

        if (dirBytes < kItspBytes) fail(directoryReason("ITSP"));
        const std::string itsp = bytesAt(dirOffset, kItspBytes, directoryReason("ITSP"));
        const auto* p = reinterpret_cast<const unsigned char*>(itsp.data());
        chunkBytes_ = le(p + 0x10, 4);
        if (std::memcmp(p, "ITSP", 4) != 0 || le32s(p + 4) != 1 || le32s(p + 8) != static_cast<std::int32_t>(kItspBytes))
            fail(directoryReason("ITSP"));
        // The lower bound also lies above both chunk headers (0x14 and 0x08 bytes), so entriesEnd
        // can subtract a header without going below zero.
        if (chunkBytes_ < kMinChunkBytes || chunkBytes_ > kMaxChunkBytes)
            fail(directoryReason("チャンクの大きさ " + std::to_string(chunkBytes_)));
        std::int32_t root = le32s(p + 0x1c);
        head_ = le32s(p + 0x20);
        if (root <= -1) root = head_;  // as chmlib: no index chunks, the one listing chunk
        root_ = root;
        if (dirBytes - kItspBytes > kMaxDirectoryBytes) fail(directoryReason("大きさ"));
        // Rounds down, so a partial chunk at the end does not count: 0x2054 bytes less the 0x54 of
        // the header make two chunks of 0x1000.
        chunkCount_ = (dirBytes - kItspBytes) / chunkBytes_;
        if (chunkCount_ == 0) fail(directoryReason("大きさ"));
        chunksAt_ = dirOffset + kItspBytes;
    }

    bool chunkIndex(std::int64_t index) const { return index >= 0 && static_cast<std::uint64_t>(index) < chunkCount_; }

    void readDirectory() {
        if (!chunkIndex(head_) || !chunkIndex(root_)) fail(directoryReason("最初のチャンク"));
        directory_ = bytesAt(chunksAt_, chunkCount_ * chunkBytes_, directoryReason("途中で切れています"));
        state_.assign(chunkCount_, kUnseen);
        // chm_enumerate: the listing chunks from the head, one after another.
        for (std::int64_t at = head_; at != -1;) {
            if (!chunkIndex(at)) fail(directoryReason("チャンクの次"));
            // Each pass marks one more chunk as listed, so with this check the loop ends after at
            // most chunkCount_ passes, whatever the links say.
            if (state_[at] == kListed) fail(directoryReason("チャンクの輪"));
            const std::int32_t next = readListing(static_cast<std::uint64_t>(at));
            state_[at] = kListed;
            at = next;
        }
        // chm_resolve_object: from the root down through the index chunks.
        walkIndex();
    }

    const unsigned char* chunk(std::uint64_t index) const {
        return reinterpret_cast<const unsigned char*>(directory_.data()) + index * chunkBytes_;
    }

    // The end of a chunk's entries: chmlib's page end less its free space.
    const unsigned char* entriesEnd(const unsigned char* c, std::uint64_t header) const {
        const std::uint64_t freeSpace = le(c + 4, 4);
        // The free space is the unused tail: 100 bytes free in a chunk of 4096 put the end at
        // 3996. The check keeps the end from falling before the first entry.
        if (freeSpace > chunkBytes_ - header) fail(directoryReason("チャンクの空き"));
        return c + chunkBytes_ - freeSpace;
    }

    std::string readName(const unsigned char*& at, const unsigned char* end) const {
        std::uint64_t length = 0;
        // The length must respect both chmlib's path limit and the bytes left before the end. On
        // return, at stands behind the name, on the number that follows it.
        if (!readNumber(at, end, length) || length == 0 || length > kMaxPathBytes ||
            length > static_cast<std::uint64_t>(end - at))
            fail(directoryReason("名前"));
        std::string name(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length));
        // chmlib keeps names as C strings: a NUL would make one name of another.
        if (name.find('\0') != std::string::npos) fail(directoryReason("名前"));
        at += length;
        return name;
    }

    std::int32_t readListing(std::uint64_t index) {
        const unsigned char* c = chunk(index);
        if (std::memcmp(c, "PMGL", 4) != 0) fail(directoryReason("チャンク " + std::to_string(index)));
        if (state_[index] == kUnseen) readUnits(c);
        // The number of the next listing chunk, read as signed so that -1 can end the chain.
        return le32s(c + 0x10);
    }

    void readUnits(const unsigned char* c) {
        const unsigned char* end = entriesEnd(c, kPmglBytes);
        for (const unsigned char* at = c + kPmglBytes; at < end;) {
            Unit unit;
            unit.name = readName(at, end);
            if (!readNumber(at, end, unit.space) || !readNumber(at, end, unit.start) ||
                !readNumber(at, end, unit.length))
                fail(directoryReason(unit.name));
            if (unit.space > 1) fail(objectReason(unit.name));
            // The lookup in unit lowers names the same way; the two must stay alike or the LZX
            // objects would not be found. The unit itself keeps its spelling for messages.
            std::string key = unit.name;
            for (char& ch : key) ch = static_cast<char>(::tolower(static_cast<unsigned char>(ch)));
            // chmlib finds names without regard to case, the first of a chunk;
            // two of one name could each be the one it picks.
            if (!units_.emplace(std::move(key), unit).second) fail(directoryReason(unit.name + " が二つあります"));
        }
    }

    // Depth first over the index chunks; a chunk met again while its own
    // children are walked is a loop, which chmlib would follow for ever.
    void walkIndex() {
        // The depth of the index comes from the file, so it is kept in a vector rather than spent
        // on recursive calls.
        std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> stack;
        auto enter = [&](std::uint64_t index) {
            if (state_[index] == kOpen) fail(directoryReason("チャンクの輪"));
            // Several entries may lead to one chunk. Skipping those already finished keeps the
            // walk short, and keeps readUnits from meeting a chunk's names twice and taking them
            // for duplicates.
            if (state_[index] == kDone || state_[index] == kListed) return;
            const unsigned char* c = chunk(index);
            // A listing chunk that the chain left out can still be reached by a lookup, so its
            // entries are checked and added too.
            if (std::memcmp(c, "PMGL", 4) == 0) {
                readUnits(c);
                state_[index] = kListed;
                return;
            }
            if (std::memcmp(c, "PMGI", 4) != 0) fail(directoryReason("チャンク " + std::to_string(index)));
            std::vector<std::uint64_t> children;
            const unsigned char* end = entriesEnd(c, kPmgiBytes);
            for (const unsigned char* at = c + kPmgiBytes; at < end;) {
                readName(at, end);
                std::uint64_t child = 0;
                if (!readNumber(at, end, child) || child >= chunkCount_) fail(directoryReason("索引チャンク"));
                children.push_back(child);
            }
            state_[index] = kOpen;
            stack.emplace_back(index, std::move(children));
        };
        enter(static_cast<std::uint64_t>(root_));
        while (!stack.empty()) {
            auto& [index, children] = stack.back();
            if (children.empty()) {
                state_[index] = kDone;
                stack.pop_back();
                continue;
            }
            // Copied and removed before enter is called: enter may grow the stack, which can move
            // its elements and leave index and children dangling.
            const std::uint64_t child = children.back();
            children.pop_back();
            enter(child);
        }
    }

    const Unit* unit(const char* name) const {
        std::string key = name;
        for (char& ch : key) ch = static_cast<char>(::tolower(static_cast<unsigned char>(ch)));
        const auto found = units_.find(key);
        return found == units_.end() ? nullptr : &found->second;
    }

    std::string objectBytes(const Unit& u, std::uint64_t limit, const std::string& reason) const {
        // The fits test keeps the sum below from wrapping; bytesAt then tests the length against
        // the end of the file.
        if (u.space != 0 || u.length > limit || !fits(layout_.dataOffset, u.start, layout_.fileBytes)) fail(reason);
        return bytesAt(layout_.dataOffset + u.start, u.length, reason);
    }

    void readSections() {
        for (const auto& [key, u] : units_) {
            // An empty unit has no bytes to read, so its start is not checked.
            if (u.space == 0 && u.length > 0 &&
                !(fits(layout_.dataOffset, u.start, layout_.fileBytes) &&
                  fits(layout_.dataOffset + u.start, u.length, layout_.fileBytes)))
                fail(objectReason(u.name));
        }
        const Unit* table = unit(kResetTable);
        const Unit* control = unit(kControlData);
        const Unit* content = unit(kContent);
        // chmlib reads the LZX section only when all three are there; when
        // some are, it reads the control data of a section it then ignores.
        if (table == nullptr && control == nullptr && content == nullptr) {
            checkCompressedUnits();
            return;
        }
        if (table == nullptr || control == nullptr || content == nullptr) fail(blocksReason("LZX の区画の一部がありません"));
        const std::uint64_t window = readControl(*control);
        readResetTable(*table, *content, window);
        // Must be set before the check that follows, because Contains refuses everything in space
        // 1 while it is false.
        layout_.compressed = true;
        checkCompressedUnits();
    }

    std::uint64_t readControl(const Unit& control) {
        // The fields read below end at 0x18, so a shorter object would be read past its end.
        if (control.length < 0x18) fail(controlReason("短すぎます"));
        const std::string bytes = objectBytes(control, kMaxControlBytes, controlReason("大きさ"));
        const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
        std::uint32_t resetInterval = static_cast<std::uint32_t>(le(d + 0x0c, 4));
        std::uint32_t windowBytes = static_cast<std::uint32_t>(le(d + 0x10, 4));
        const std::uint32_t windowsPerReset = static_cast<std::uint32_t>(le(d + 0x14, 4));
        if (std::memcmp(d + 4, "LZXC", 4) != 0) fail(controlReason("LZXC"));
        if (le(d + 8, 4) == 2) {  // counted in 32 KiB units (wrapping as chmlib does)
            resetInterval *= 0x8000u;
            windowBytes *= 0x8000u;
        }
        // LZX windows are 2^15 to 2^21 bytes; chmlib divides by the others.
        if (windowBytes < (1u << 15) || windowBytes > (1u << 21) || (windowBytes & (windowBytes - 1)) != 0)
            fail(controlReason("窓の大きさ " + std::to_string(windowBytes)));
        // With a window and an interval of 65536, the interval is two half windows: the remainder
        // is 0, and one window per reset gives a product of 2. The product has 32 bits and can
        // wrap to 0, as 2 × 0x80000000 does; that is refused as well.
        if (resetInterval == 0 || resetInterval % (windowBytes / 2) != 0 ||
            resetInterval / (windowBytes / 2) * windowsPerReset == 0)
            fail(controlReason("リセットの間隔"));
        return windowBytes;
    }

    void readResetTable(const Unit& table, const Unit& content, std::uint64_t window) {
        if (content.space != 0) fail(blocksReason("内容の区画"));
        if (table.length < kResetTableBytes) fail(blocksReason("リセット表が短すぎます"));
        // The unit made up here covers only the first 0x28 bytes, so the header can be read before
        // the number of entries is known to be right.
        const std::string head = objectBytes({table.name, 0, table.start, kResetTableBytes}, kResetTableBytes,
                                             blocksReason("リセット表"));
        const auto* d = reinterpret_cast<const unsigned char*>(head.data());
        const std::uint64_t blocks = le(d + 4, 4);
        const std::uint64_t tableOffset = le(d + 12, 4);
        const std::uint64_t uncompressed = le(d + 16, 8);
        const std::uint64_t compressed = le(d + 24, 8);
        const std::uint64_t blockBytes = le(d + 32, 8);
        if (le(d, 4) != 2) fail(blocksReason("リセット表の版"));
        // Each block is decompressed whole into a buffer of this size out of
        // the window; chmlib divides by it.
        if (blockBytes == 0 || blockBytes > window || blockBytes > kMaxBlockBytes)
            fail(blocksReason("ブロックの大きさ " + std::to_string(blockBytes)));
        // Each block has an 8-byte entry, and all entries must lie inside the table: one of 64
        // bytes whose entries start at 40 has room for 3.
        if (blocks == 0 || blocks > table.length / 8 || !fits(tableOffset, blocks * 8, table.length))
            fail(blocksReason("ブロックの数 " + std::to_string(blocks)));
        if (compressed > content.length) fail(blocksReason("圧縮された長さがファイルを超えています"));
        // The last block may be partly filled: three blocks of 32768 allow up to 98304 bytes, and
        // fewer are accepted.
        if (uncompressed > blocks * blockBytes) fail(blocksReason("展開した長さがブロックの数に合いません"));
        // chmlib reads block i from entry i to entry i + 1 (the last one to
        // the compressed length) into a buffer of the block size and 6 KiB,
        // and checks the length only for blocks it reads on the way to another.
        const std::string entries = objectBytes({table.name, 0, table.start + tableOffset, blocks * 8}, table.length,
                                                blocksReason("リセット表"));
        const auto* e = reinterpret_cast<const unsigned char*>(entries.data());
        for (std::uint64_t i = 0; i < blocks; ++i) {
            const std::uint64_t start = le(e + i * 8, 8);
            const std::uint64_t end = i + 1 < blocks ? le(e + (i + 1) * 8, 8) : compressed;
            // With entries 0, 10000 and 21000 and a compressed length of 30000, the blocks take
            // 10000, 11000 and 9000 bytes; for a block size of 32768 up to 32768 + 6144 = 38912
            // would pass. As compressed is no longer than the content, each range stays inside it.
            if (start > end || end > compressed || end - start > blockBytes + kBlockSlack)
                fail(blocksReason("ブロック " + std::to_string(i) + " の範囲"));
        }
        layout_.uncompressedBytes = uncompressed;
    }

    void checkCompressedUnits() const {
        for (const auto& [key, u] : units_) {
            // Without an LZX section, units in space 1 are let stand here; Contains then answers
            // false for their ranges.
            if (u.space == 1 && u.length > 0 && !layout_.Contains(1, u.start, u.length) && layout_.compressed)
                fail(objectReason(u.name));
        }
    }

    // A listing chunk goes from kUnseen to kListed. An index chunk goes from kUnseen to kOpen
    // while it is on the stack of walkIndex, and to kDone when its children are finished.
    enum State : unsigned char { kUnseen, kListed, kOpen, kDone };

    int fd_;
    // A reference, so the caller's string must outlive the object; ValidateChm builds and runs it
    // within one call.
    const std::string& path_;
    ChmLayout layout_;
    std::uint64_t chunkBytes_ = 0;
    std::uint64_t chunkCount_ = 0;
    std::uint64_t chunksAt_ = 0;
    std::int64_t head_ = -1;
    std::int64_t root_ = -1;
    // Holds the whole chunks. The pointers that chunk returns lead into it, so it must not change
    // while entries are being read.
    std::string directory_;
    std::vector<State> state_;
    std::map<std::string, Unit> units_;
};

}  // namespace

bool ChmLayout::Contains(int space, std::uint64_t start, std::uint64_t length) const {
    // The first test keeps the sum in the second from wrapping. A space other than 0 counts as the
    // compressed one: with 98304 uncompressed bytes, a start of 98000 and a length of 400 fail,
    // since only 304 are left.
    if (space == 0) return fits(dataOffset, start, fileBytes) && fits(dataOffset + start, length, fileBytes);
    return compressed && fits(start, length, uncompressedBytes);
}

ChmLayout ValidateChm(int fd, const std::string& path) {
    return Validation(fd, path).Run();
}

}  // namespace morvex
