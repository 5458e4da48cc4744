#pragma once

#include <cstdint>
#include <string>

namespace morvex {

// What chmlib may be trusted with once a file has passed `ValidateChm`: the
// size of the file and of its LZX section (zero when the file has none).
struct ChmLayout {
    std::uint64_t fileBytes = 0;
    std::uint64_t dataOffset = 0;           // where the objects of section 0 start
    bool compressed = false;                // the LZX section can be read
    std::uint64_t uncompressedBytes = 0;    // of the LZX section

    // Whether an object of `space` at `start`, `length` bytes long, lies
    // inside its section.
    bool Contains(int space, std::uint64_t start, std::uint64_t length) const;
};

// chmlib (0.40) reads every offset, length and count of a CHM file as the file
// gives it: the directory's chunk size and links, the free space of a chunk,
// the names' lengths, the reset table of the LZX section and the control data.
// A file that lies in any of them makes it read or write outside its buffers
// (a reset table whose blocks are longer than it says overruns the block
// buffer; a chunk that links to itself never ends). This walks the same
// structures the way chmlib will, through the open file `fd`, and refuses
// anything chmlib would take at its word and misuse: the ITSF and ITSP headers,
// every directory chunk chmlib can reach (its entries inside the chunk, the
// links between chunks without a loop), every object inside its section, the
// LZX control data and the reset table (entry count, block length, every
// block's bounds, the compressed length against the file, the uncompressed
// length against the blocks). What it cannot check (the LZX bit stream
// itself) is left to the helper process in which chmlib runs.
// Throws EBookError naming `path` with the reason in Japanese.
ChmLayout ValidateChm(int fd, const std::string& path);

}  // namespace morvex
