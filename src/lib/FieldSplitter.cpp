/*
 * Cuts a text into fields in place, with FindText locating the delimiter and NextField moving one
 * cursor shared by all callers.
 */
#include "FieldSplitter.h"

#include <cstring>

namespace morvex {
namespace {
char* gCursor = nullptr;
}

const char* FindText(const char* text, const char* pattern) {
    if (pattern[0] == '\0') return nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != pattern[0]) continue;
        std::size_t i = 1;
        while (pattern[i] != '\0' && p[i] != '\0' && p[i] == pattern[i]) ++i;
        if (pattern[i] == '\0') return p;
    }
    return nullptr;
}

char* NextField(char* text, const char* delimiter) {
    if (text != nullptr) gCursor = text;
    char* field = gCursor;
    if (delimiter[0] == '\0') {
        gCursor += std::strlen(gCursor);
        return field;
    }
    const char* found = FindText(gCursor, delimiter);
    if (found == nullptr) return nullptr;
    // FindText returns a const pointer, so the offset gives a writable one: with "ab, c" and ", "
    // it is 2, and the cursor moves to 4.
    char* q = gCursor + (found - gCursor);
    *q = '\0';
    gCursor = q + std::strlen(delimiter);
    return field;
}

}  // namespace morvex
