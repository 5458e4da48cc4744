#pragma once

// The hashes of the entry table's indexes: eight bytes a step, since names and
// paths are hashed once per entry while a site loads, and a byte-at-a-time
// hash would cost more than reading the file. Inline, so that the loader hashes
// each line while it is at hand.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace morvex::entry_hash {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// a-z to A-Z in eight bytes at once; no other byte changes.
inline std::uint64_t UpperAsciiWord(std::uint64_t x) {
    const std::uint64_t heptets = x & (0x7F * kOnes);
    const std::uint64_t atLeastA = heptets + (0x80 - 'a') * kOnes;
    const std::uint64_t aboveZ = heptets + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
    return x ^ (lower >> 2);
}

// The first `count` (1 to 7) bytes at `p` as the low-address bytes of a word,
// the rest zero. When eight bytes can be read there (`p + 8 <= readable`) they
// are read at once and masked, which gives the same word as copying `count`.
inline std::uint64_t TailWord(const char* p, std::size_t count, const char* readable) {
    std::uint64_t word = 0;
    if (readable - p >= 8) {
        std::memcpy(&word, p, 8);
        const unsigned bits = static_cast<unsigned>(count) * 8;
        if constexpr (std::endian::native == std::endian::little)
            word &= (std::uint64_t(1) << bits) - 1;
        else
            word &= ~((std::uint64_t(1) << (64 - bits)) - 1);
    } else {
        std::memcpy(&word, p, count);
    }
    return word;
}

// The bytes [p, p + size); bytes up to `readable` may be read past them.
template <bool Upper>
inline std::uint32_t HashBytes(const char* p, std::size_t size, const char* readable) {
    std::uint64_t h = size * kMultiplier;
    std::size_t left = size;
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (Upper) word = UpperAsciiWord(word);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    if (left > 0) {
        std::uint64_t word = TailWord(p, left, readable);
        if (Upper) word = UpperAsciiWord(word);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    h *= kMultiplier;
    return static_cast<std::uint32_t>(h >> 32);
}

// A name's hash: ASCII letters upper-cased, so that names equal but for their
// case meet.
inline std::uint32_t NameHash(const char* p, std::size_t size, const char* readable) {
    return HashBytes<true>(p, size, readable);
}

// A page's hash: its path up to, not including, any "#".
inline std::uint32_t PageHash(const char* p, std::size_t size, const char* readable) {
    return HashBytes<false>(p, size, readable);
}

}  // namespace morvex::entry_hash
