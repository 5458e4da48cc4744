#include "BookArchives.h"

#include <cstdint>
#include <cstdio>

namespace morvex {

std::string BookArchives::lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

void BookArchives::Add(std::string_view scheme, std::string_view key, const std::string& file) {
    const std::lock_guard lock(mutex_);
    files_[{lower(scheme), lower(key)}] = file;
}

std::optional<std::string> BookArchives::File(std::string_view scheme, std::string_view key) const {
    const std::lock_guard lock(mutex_);
    const auto found = files_.find({lower(scheme), lower(key)});
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

std::string BookArchives::FileHost(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = lower(slash == std::string::npos ? path : path.substr(slash + 1));
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    std::string key;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain) key += c;
        else if (!key.empty() && key.back() != '-') key += '-';
        if (key.size() >= 40) break;
    }
    // FNV-1a over the whole path.
    std::uint32_t hash = 2166136261u;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    if (!key.empty() && key.back() != '-') key += '-';
    return key + hex;
}

}  // namespace morvex
