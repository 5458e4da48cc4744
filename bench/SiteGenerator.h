#pragma once

#include <cstdio>
#include <string>

// Writes a large, realistic site list: categories three levels deep with
// entries below them, about 30 bytes a line, CR LF line ends. Deterministic, so
// runs compare; names repeat now and then, as in real outlines.
inline std::string MakeSiteListText(std::size_t lines) {
    std::string text = "Generated reference|index.htm|ref/\r\n";
    text.reserve(lines * 32);
    std::size_t n = 1;
    char line[128];
    for (std::size_t group = 0; n < lines; ++group) {
        std::snprintf(line, sizeof line, "Chapter %zu\r\n", group);
        text += line;
        ++n;
        for (std::size_t section = 0; section < 10 && n < lines; ++section) {
            std::snprintf(line, sizeof line, " Section %zu.%zu\r\n", group, section);
            text += line;
            ++n;
            for (std::size_t entry = 0; entry < 30 && n < lines; ++entry) {
                std::snprintf(line, sizeof line, "  entry%zu_%zu=page%zu/%zu.htm\r\n",
                              (group * 7 + entry) % 50000, section, group, entry);
                text += line;
                ++n;
            }
        }
    }
    return text;
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
