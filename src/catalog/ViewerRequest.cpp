#include "ViewerRequest.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morvex {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether `text` starts with `prefix`, ASCII letter case ignored.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// %XX escapes decoded once; "+" is a plus, as editors send C++ operators.
std::optional<std::string> DecodeOnce(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// A search key: letters, digits and a few marks, as books are keyed.
bool IsKey(std::string_view key) {
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == '+' || c == '#';
    });
}

// Keys "K1,K2" split, blanks around them and empty ones dropped; false when
// one is not a key.
bool SplitKeys(std::string_view text, std::vector<std::string>& keys) {
    while (true) {
        const auto comma = text.find(',');
        const std::string key = Trimmed(text.substr(0, comma));
        if (!key.empty()) {
            if (!IsKey(key) || !IsValidUtf8(key)) return false;
            keys.push_back(key);
        }
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

bool CheckQuery(std::string& query, std::string& error) {
    query = Trimmed(query);
    if (query.empty()) {
        error = "検索する語がありません";
        return false;
    }
    if (query.size() > kMaxLookupQuery) {
        error = "検索する語が長すぎます";
        return false;
    }
    if (!IsValidUtf8(query) ||
        std::any_of(query.begin(), query.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); })) {
        error = "検索する語に使えない文字があります";
        return false;
    }
    return true;
}

constexpr std::string_view kDashPlugin = "dash-plugin:";
constexpr std::string_view kDash = "dash:";

std::optional<DashLookup> ParsePlugin(std::string_view rest, std::string& error) {
    // "//keys=…", "keys=…", "//?keys=…", "///?keys=…": only the parameters count.
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
    DashLookup lookup;
    bool hasQuery = false;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (item.empty()) continue;
        const auto equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        const std::optional<std::string> value =
            DecodeOnce(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
        if (!value) {
            error = "アドレスの %-エスケープが正しくありません";
            return std::nullopt;
        }
        if (name == "query") {
            lookup.query = *value;
            hasQuery = true;
        } else if (name == "keys") {
            lookup.keys.clear();
            if (!SplitKeys(*value, lookup.keys)) {
                error = "検索キーに使えない文字があります";
                return std::nullopt;
            }
        } else if (name == "prevent_activation") {
            lookup.raise = *value != "true";
        }
        // Other parameters of the plugins' protocol change nothing here.
    }
    if (!hasQuery) {
        error = "アドレスに query がありません";
        return std::nullopt;
    }
    if (!CheckQuery(lookup.query, error)) return std::nullopt;
    return lookup;
}

std::optional<DashLookup> ParseDash(std::string_view rest, std::string& error) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const std::optional<std::string> decoded = DecodeOnce(rest);
    if (!decoded) {
        error = "アドレスの %-エスケープが正しくありません";
        return std::nullopt;
    }
    DashLookup lookup;
    const std::string_view text = *decoded;
    // "cpp,c:sort" names keys; "std::sort" does not (a key is never
    // followed by a second colon).
    const auto colon = text.find(':');
    std::vector<std::string> keys;
    if (colon != std::string_view::npos && colon > 0 && text.substr(colon + 1).substr(0, 1) != ":" &&
        SplitKeys(text.substr(0, colon), keys) && !keys.empty()) {
        lookup.keys = std::move(keys);
        lookup.query = std::string(text.substr(colon + 1));
    } else {
        lookup.query = std::string(text);
    }
    if (!CheckQuery(lookup.query, error)) return std::nullopt;
    return lookup;
}

}  // namespace

bool IsRequestAddress(std::string_view argument) {
    static constexpr std::array<std::string_view, 6> kSchemes = {"dash-plugin:", "dash:", "man:",
                                                                 "http:",        "https:", "file:"};
    return std::any_of(kSchemes.begin(), kSchemes.end(), [argument](std::string_view scheme) {
        return argument.size() > scheme.size() && StartsWithNoCase(argument, scheme);
    });
}

ViewerRequest RequestFromCommandLine(int argc, const char* const* argv) {
    ViewerRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (argument == "--") break;
        if (argument == "--search") {
            request.kind = RequestKind::Search;
            request.text = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
            return request;
        }
        if (argument.starts_with("--search=")) {
            request.kind = RequestKind::Search;
            request.text = std::string(argument.substr(std::strlen("--search=")));
            return request;
        }
    }
    request.arguments = ParseArguments(argc, argv);
    if (IsRequestAddress(request.arguments.site)) {
        request.kind = RequestKind::Address;
        request.text = std::move(request.arguments.site);
        request.arguments = {};
    } else if (!request.arguments.site.empty()) {
        request.kind = RequestKind::Entry;
    }
    return request;
}

bool IsDashAddress(std::string_view address) {
    return StartsWithNoCase(address, kDashPlugin) || StartsWithNoCase(address, kDash);
}

std::optional<DashLookup> ParseDashAddress(std::string_view address, std::string& error) {
    if (StartsWithNoCase(address, kDashPlugin)) return ParsePlugin(address.substr(kDashPlugin.size()), error);
    if (StartsWithNoCase(address, kDash)) return ParseDash(address.substr(kDash.size()), error);
    error = "dash-plugin: か dash: のアドレスではありません";
    return std::nullopt;
}

std::string DashSearchText(const DashLookup& lookup) {
    std::string text;
    for (const std::string& key : lookup.keys) {
        if (!text.empty()) text += ',';
        text += key;
    }
    if (!text.empty()) text += ':';
    return text + lookup.query;
}

}  // namespace morvex
