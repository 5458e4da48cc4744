#pragma once

// The messages between the program and its CHM helper process: frames of a
// 4-byte little-endian length and that many bytes, in each a kind byte and
// fields (a string is an 8-byte length and its bytes, a number 8 bytes).
//
//   request   D path                   what the catalog needs: #SYSTEM, top files
//             R path object limit      an object's bytes, at most `limit`
//             P                        how the helper is confined (tests)
//   answer    o fields…                done
//             n                        no such object (or larger than the limit)
//             e reason                 the book is refused (EBookError's reason)

#include <cstdint>
#include <string>
#include <string_view>

namespace morvex::chm_wire {

enum Kind : char {
    kDescribe = 'D',
    kRead = 'R',
    kProbe = 'P',
    kDone = 'o',
    kNothing = 'n',
    kRefused = 'e',
};

// The largest frame either side takes: a page of the largest size and room.
inline constexpr std::uint64_t kMaxFrameBytes = (256ull << 20) + (1u << 20);

class Writer {
public:
    explicit Writer(char kind) { out_ += kind; }
    Writer& Text(std::string_view text) {
        Number(text.size());
        out_ += text;
        return *this;
    }
    Writer& Number(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xff);
        return *this;
    }
    const std::string& Payload() const { return out_; }

private:
    std::string out_;
};

// Reads the fields of a payload in order; every read fails once one has.
class Reader {
public:
    explicit Reader(std::string_view payload) : in_(payload) {}
    char Kind() {
        if (in_.empty()) return ok_ = false, '\0';
        const char kind = in_[0];
        in_.remove_prefix(1);
        return kind;
    }
    std::uint64_t Number() {
        if (in_.size() < 8) return ok_ = false, 0;
        std::uint64_t value = 0;
        for (int i = 8; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(in_[i]);
        in_.remove_prefix(8);
        return value;
    }
    std::string Text() {
        const std::uint64_t length = Number();
        if (!ok_ || length > in_.size()) return ok_ = false, std::string();
        std::string text(in_.substr(0, static_cast<std::size_t>(length)));
        in_.remove_prefix(static_cast<std::size_t>(length));
        return text;
    }
    bool ok() const { return ok_; }

private:
    std::string_view in_;
    bool ok_ = true;
};

}  // namespace morvex::chm_wire
