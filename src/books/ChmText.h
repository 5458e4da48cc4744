#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvex {

// The iconv name of the ANSI code page that a Windows locale id implies, in
// which a CHM file's texts are written.
const char* ChmCodePage(std::uint32_t locale);

// Text in `codePage` as UTF-8; text that already is valid UTF-8 is kept.
std::string ChmTextToUtf8(std::string_view text, const char* codePage);

}  // namespace morvex
