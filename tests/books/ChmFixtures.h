#pragma once

// CHM files made byte by byte, for the tests of the CHM validator and the
// helper process, without any tool: one directory chunk, the objects of
// section 0 stored as they are, and those of the LZX section in LZX's own
// uncompressed blocks (a real LZX stream, which chmlib decompresses as any
// other). The positions of the fields a hostile file lies in are kept, so a
// test can change them after the file is made.

#include <algorithm>
#include <initializer_list>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvex::test {

struct ChmFixtureObject {
    std::string name;  // "/index.html"
    std::string bytes;
    bool compressed = false;
    // A length the directory claims instead of the real one.
    std::optional<std::uint64_t> claimedLength = std::nullopt;
};

struct ChmFixture {
    std::string bytes;
    std::size_t directoryAt = 0;   // the ITSP header
    std::size_t chunkAt = 0;       // the one PMGL chunk
    std::size_t controlAt = 0;     // the LZX control data (0: no LZX section)
    std::size_t resetTableAt = 0;  // the reset table's header; its entries follow it
    std::size_t contentAt = 0;     // the compressed bytes
    std::uint64_t blocks = 0;      // LZX blocks of 32 KiB

    void Put(std::size_t at, std::uint64_t value, int bytesWide) {
        for (int i = 0; i < bytesWide; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    std::uint64_t Get(std::size_t at, int bytesWide) const {
        std::uint64_t value = 0;
        for (int i = bytesWide; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
        return value;
    }
    std::size_t ResetEntryAt(std::uint64_t block) const { return resetTableAt + 0x28 + block * 8; }
};

namespace chm_detail {

inline void put(std::string& out, std::uint64_t value, int bytesWide) {
    for (int i = 0; i < bytesWide; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

inline void number(std::string& out, std::uint64_t value) {
    char groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<char>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) out += static_cast<char>(groups[n] | (n > 0 ? 0x80 : 0));
}

// LZX's bits: 16-bit little-endian words, each filled from its top bit.
class BitWriter {
public:
    void Bits(std::uint32_t value, int count) {
        while (count-- > 0) {
            word_ = static_cast<std::uint16_t>((word_ << 1) | ((value >> count) & 1));
            if (++used_ == 16) flush();
        }
    }
    std::string Finish() {
        if (used_ > 0) {
            word_ = static_cast<std::uint16_t>(word_ << (16 - used_));
            flush();
        }
        return std::move(out_);
    }

private:
    void flush() {
        out_ += static_cast<char>(word_ & 0xff);
        out_ += static_cast<char>(word_ >> 8);
        word_ = 0;
        used_ = 0;
    }
    std::string out_;
    std::uint16_t word_ = 0;
    int used_ = 0;
};

constexpr std::uint32_t kBlockBytes = 0x8000;

// One 32 KiB frame as an LZX uncompressed block; a frame that starts a reset
// interval first says that no call translation is used.
inline std::string lzxFrame(const std::string& frame, bool reset) {
    BitWriter bits;
    if (reset) bits.Bits(0, 1);
    bits.Bits(3, 3);  // uncompressed block
    bits.Bits(kBlockBytes >> 8, 16);
    bits.Bits(kBlockBytes & 0xff, 8);
    std::string out = bits.Finish();
    for (int r = 0; r < 3; ++r) put(out, 1, 4);  // R0, R1, R2
    return out + frame;
}

}  // namespace chm_detail

inline const char* const kChmResetTableName =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

// A CHM file of `objects`; directories ("/", "/sub/") are listed for them.
inline ChmFixture BuildChm(std::vector<ChmFixtureObject> objects) {
    using namespace chm_detail;
    ChmFixture fixture;
    std::string section0, section1;
    struct Entry {
        std::string name;
        std::uint64_t space, start, length;
    };
    std::vector<Entry> entries = {{"/", 0, 0, 0}};
    for (const ChmFixtureObject& object : objects) {
        for (std::size_t slash = object.name.find('/', 1); slash != std::string::npos;
             slash = object.name.find('/', slash + 1)) {
            const std::string folder = object.name.substr(0, slash + 1);
            if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == folder; }))
                entries.push_back({folder, 0, 0, 0});
        }
        std::string& section = object.compressed ? section1 : section0;
        entries.push_back({object.name, object.compressed ? 1u : 0u, section.size(),
                           object.claimedLength.value_or(object.bytes.size())});
        section += object.bytes;
    }
    std::size_t controlStart = 0, tableStart = 0, contentStart = 0;
    if (!section1.empty()) {
        const std::string uncompressed = section1;
        std::string content, table;
        std::vector<std::uint64_t> starts;
        for (std::size_t at = 0; at < uncompressed.size(); at += kBlockBytes) {
            std::string frame = uncompressed.substr(at, kBlockBytes);
            frame.resize(kBlockBytes, '\0');
            starts.push_back(content.size());
            // Resets every two blocks: a 64 KiB interval of a 64 KiB window.
            content += lzxFrame(frame, starts.size() % 2 == 1);
        }
        fixture.blocks = starts.size();
        std::string control;
        put(control, 6, 4);
        control += "LZXC";
        for (std::uint64_t value : std::initializer_list<std::uint64_t>{2ull, 2ull, 2ull, 1ull, 0ull}) put(control, value, 4);  // version, reset, window, per reset
        put(table, 2, 4);
        put(table, starts.size(), 4);
        put(table, 8, 4);
        put(table, 0x28, 4);
        put(table, uncompressed.size(), 8);
        put(table, content.size(), 8);
        put(table, kBlockBytes, 8);
        for (std::uint64_t start : starts) put(table, start, 8);
        controlStart = section0.size();
        section0 += control;
        tableStart = section0.size();
        section0 += table;
        contentStart = section0.size();
        section0 += content;
        entries.push_back({"::DataSpace/Storage/MSCompressed/ControlData", 0, controlStart, control.size()});
        entries.push_back({kChmResetTableName, 0, tableStart, table.size()});
        entries.push_back({"::DataSpace/Storage/MSCompressed/Content", 0, contentStart, content.size()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    constexpr std::uint64_t kChunk = 4096;
    std::string chunk = "PMGL";
    std::string body;
    for (const Entry& e : entries) {
        number(body, e.name.size());
        body += e.name;
        number(body, e.space);
        number(body, e.start);
        number(body, e.length);
    }
    if (body.size() > kChunk - 0x14) throw std::runtime_error("too many CHM objects for one chunk");
    put(chunk, kChunk - 0x14 - body.size(), 4);  // free space
    put(chunk, 0, 4);
    put(chunk, std::uint64_t(-1), 4);  // no previous chunk
    put(chunk, std::uint64_t(-1), 4);  // no next chunk
    chunk += body;
    chunk.resize(kChunk, '\0');

    std::string itsp = "ITSP";
    for (std::uint64_t value : std::initializer_list<std::uint64_t>{1ull, 0x54ull, 0x0aull, kChunk, 2ull, 1ull, std::uint64_t(-1), 0ull,
                                std::uint64_t(-1), 1ull, std::uint64_t(-1), 0x409ull})
        put(itsp, value, 4);
    itsp.resize(0x54, '\0');

    const std::uint64_t directoryAt = 0x60 + 0x18;
    const std::uint64_t directoryBytes = itsp.size() + chunk.size();
    const std::uint64_t dataAt = directoryAt + directoryBytes;
    std::string itsf = "ITSF";
    for (std::uint64_t value : std::initializer_list<std::uint64_t>{3ull, 0x60ull, 1ull, 0ull, 0x409ull}) put(itsf, value, 4);
    itsf.resize(0x38, '\0');  // two GUIDs chmlib does not read
    put(itsf, 0x60, 8);
    put(itsf, 0x18, 8);
    put(itsf, directoryAt, 8);
    put(itsf, directoryBytes, 8);
    put(itsf, dataAt, 8);
    std::string section0Header;
    put(section0Header, 0x1fe, 4);
    section0Header.resize(0x18, '\0');

    fixture.bytes = itsf + section0Header + itsp + chunk + section0;
    fixture.directoryAt = directoryAt;
    fixture.chunkAt = directoryAt + itsp.size();
    if (!section1.empty()) {
        fixture.controlAt = dataAt + controlStart;
        fixture.resetTableAt = dataAt + tableStart;
        fixture.contentAt = dataAt + contentStart;
    }
    return fixture;
}

// A #SYSTEM object: its version, then code, length, data records.
inline std::string ChmSystem(const std::string& title, const std::string& contents = "book.hhc",
                             const std::string& index = "book.hhk", const std::string& home = "index.html") {
    std::string out;
    chm_detail::put(out, 3, 4);
    const auto record = [&](std::uint64_t code, const std::string& data) {
        chm_detail::put(out, code, 2);
        chm_detail::put(out, data.size(), 2);
        out += data;
    };
    record(0, contents + '\0');
    record(1, index + '\0');
    record(2, home + '\0');
    record(3, title + '\0');
    std::string locale;
    chm_detail::put(locale, 0x409, 4);
    record(4, locale + std::string(12, '\0'));
    return out;
}

// A small book: its contents, index and pages in the LZX section (or all in
// section 0), and `padding` bytes of a picture that compresses poorly, so that
// the LZX section spans a few blocks.
inline ChmFixture BuildChmBook(const std::string& title, bool compressed = true, std::size_t padding = 0) {
    const auto item = [](const char* name, const char* local) {
        return std::string("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"") + name +
               "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\n";
    };
    std::string noise(padding, '\0');
    std::uint32_t state = 2463534242u;
    for (char& c : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xff);
    }
    return BuildChm({
        {"/#SYSTEM", ChmSystem(title), compressed},
        {"/book.hhc", "<HTML><BODY><UL>\n" + item("Start", "index.html") + "<UL>" + item("Chapter", "sub/chapter.html") +
                          "</UL></UL></BODY></HTML>\n", compressed},
        {"/book.hhk", "<HTML><BODY><UL>\n" + item("keyword", "sub/chapter.html#k") + "</UL></BODY></HTML>\n", compressed},
        {"/index.html", "<html><body><p>Start page of " + title + "</p></body></html>\n", compressed},
        {"/noise.bin", noise, compressed},
        {"/sub/chapter.html", "<html><body><h1 id=\"k\">Chapter</h1></body></html>\n", compressed},
    });
}

}  // namespace morvex::test
