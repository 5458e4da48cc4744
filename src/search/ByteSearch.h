#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvex {

// The first place of `needle` in `haystack`, or nullptr. The keyword index
// scans megabytes of names per keystroke; comparing the needle's first two
// and last bytes sixteen places at a time and checking only where all three
// agree does that several times faster than a byte-at-a-time search.
inline const char* FindBytes(const char* haystack, std::size_t size, const char* needle,
                             std::size_t length) {
    if (length == 0) return haystack;
    if (size < length) return nullptr;
    if (length == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], size));
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    for (; i + length - 1 + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + 1));
        const __m128i c =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second)),
                          _mm_cmpeq_epi8(c, last))));
        while (mask != 0) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (std::memcmp(haystack + i + bit + 1, needle + 1, length - 2) == 0)
                return haystack + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + length <= size; ++i) {
        if (haystack[i] == needle[0] && std::memcmp(haystack + i + 1, needle + 1, length - 1) == 0)
            return haystack + i;
    }
    return nullptr;
}

}  // namespace morvex
