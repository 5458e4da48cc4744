#pragma once

// Entry names as API references have them, in the styles of C++, Qt, Python,
// C and JavaScript references, for the search benchmarks: qualified names
// with "::" and ".", snake_case and camelCase, macros in capitals. Seeded, so
// runs compare.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morvex::bench {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return std::size_t(next() % n); }

private:
    std::uint64_t state_;
};

inline const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = {
        "vector", "string", "map", "set", "list", "deque", "array", "span", "view", "range",
        "push", "pop", "back", "front", "insert", "erase", "emplace", "find", "count", "size",
        "begin", "end", "data", "clear", "swap", "resize", "reserve", "capacity", "empty", "at",
        "iterator", "allocator", "traits", "type", "value", "key", "hash", "equal", "less", "compare",
        "thread", "mutex", "lock", "guard", "future", "promise", "async", "atomic", "flag", "wait",
        "stream", "buffer", "file", "path", "directory", "entry", "status", "error", "code", "category",
        "unique", "shared", "weak", "ptr", "ref", "make", "move", "forward", "bind", "function",
        "item", "model", "index", "row", "column", "parent", "child", "header", "section", "data",
        "widget", "window", "layout", "button", "label", "edit", "text", "font", "color", "palette",
        "event", "filter", "handler", "listener", "signal", "slot", "timer", "object", "property", "meta",
        "element", "node", "document", "attribute", "style", "sheet", "rule", "selector", "query", "all",
        "request", "response", "header", "body", "fetch", "url", "search", "params", "form", "input",
        "read", "write", "open", "close", "seek", "tell", "flush", "sync", "load", "store",
        "parse", "format", "print", "scan", "split", "join", "replace", "trim", "lower", "upper",
        "min", "max", "sort", "merge", "partition", "reverse", "rotate", "shuffle", "sample", "copy",
        "socket", "address", "port", "host", "connect", "accept", "listen", "send", "receive", "poll",
        "image", "pixel", "format", "scale", "rotate", "transform", "matrix", "point", "rect", "size",
        "json", "xml", "node", "token", "lexer", "parser", "tree", "visitor", "walker", "cursor",
    };
    return words;
}

inline std::string Capitalized(std::string word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 'a' + 'A');
    return word;
}

inline std::string Upper(std::string word) {
    for (char& c : word) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return word;
}

// One entry name.
inline std::string MakeName(Random& r) {
    const auto& w = Words();
    auto word = [&] { return w[r.below(w.size())]; };
    switch (r.below(5)) {
        case 0:  // std::vector::push_back
            return "std::" + word() + (r.below(3) ? "_" + word() : "") + "::" + word() + "_" + word();
        case 1:  // QAbstractItemModel::rowCount
            return "Q" + Capitalized(word()) + Capitalized(word()) + "::" + word() +
                   Capitalized(word());
        case 2:  // os.path.join_paths
            return word() + "." + word() + "." + word() + "_" + word();
        case 3:  // pthread_mutex_lock, EXIT_SUCCESS
            return r.below(3) ? word() + "_" + word() + "_" + word()
                              : Upper(word()) + "_" + Upper(word());
        default:  // Element.prototype.getAttributeNames
            return Capitalized(word()) + ".prototype." + word() + Capitalized(word()) +
                   Capitalized(word());
    }
}

// A site list of `entries` names under categories of 50, as the catalog has
// them; the names are also handed back.
inline std::string MakeKeywordSite(Random& r, std::size_t entries, std::vector<std::string>* names) {
    std::string text = "Generated API reference|index.html|ref/\n";
    text.reserve(entries * 34);
    for (std::size_t i = 0; i < entries; ++i) {
        if (i % 50 == 0) text += "Group " + std::to_string(i / 50) + "\n";
        const std::string name = MakeName(r);
        text += " " + name + "=p/" + std::to_string(i) + ".html\n";
        if (names) names->push_back(name);
    }
    return text;
}

}  // namespace morvex::bench
