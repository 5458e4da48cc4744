#pragma once

// The program's field splitter: cuts a NUL-ended line into fields one call at a
// time, in place. A found delimiter's first byte is overwritten with NUL, so the
// fields are pointers into the caller's buffer. One cursor serves the whole
// program; sequences must not interleave (everything runs on the GUI thread).

namespace morvex {

// Position of the first occurrence of the whole of `pattern` in `text`, or
// nullptr. An empty pattern is never found.
const char* FindText(const char* text, const char* pattern);

// With a text, starts a new sequence on it; with nullptr, goes on where the
// previous call left off. Returns the field, or nullptr for "no field" (the
// delimiter was not found; the cursor then stays put). The empty delimiter
// returns the rest of the text and is never "no field".
char* NextField(char* text, const char* delimiter);

}  // namespace morvex
