#pragma once

// Finding the bytes that matter in a site list's lines (CR and LF, which end
// them; "=", which ends an entry's name; "#", which starts a page's fragment)
// eight bytes a step. A large site is read in one pass over its text, and a
// byte at a time would cost more than reading the file.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvex::site_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of each byte of `word` that equals `c`. Bytes above a match
// may be marked wrongly, never bytes below the first one, so the lowest mark
// is exact.
inline std::uint64_t Matches(std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

inline std::size_t FirstMarked(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(marks)) >> 3;
    else
        return static_cast<std::size_t>(std::countl_zero(marks)) >> 3;
}

// The first byte in [p, end) that is one of `Stops`, or `end`.
template <unsigned char... Stops>
inline const char* FindFirst(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes a step where the processor has them (every x86-64).
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = (_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(Stops))) | ...);
        if (const int mask = _mm_movemask_epi8(hits)) return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t marks = (Matches(word, Stops) | ...);
        if (marks) return p + FirstMarked(marks);
        p += 8;
    }
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (((c == Stops) || ...)) return p;
    }
    return end;
}

inline const char* LineEnd(const char* p, const char* end) { return FindFirst<'\r', '\n'>(p, end); }

// The "=" that ends an entry's name, or the end of the line when there is none.
inline const char* NameEnd(const char* p, const char* end) { return FindFirst<'=', '\r', '\n'>(p, end); }

// Past the line end at `p` (CR LF, a lone CR or a lone LF).
inline const char* NextLine(const char* p, const char* end) {
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
    return p;
}

}  // namespace morvex::site_scan
