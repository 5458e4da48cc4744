// The field splitter on any text and any sequence of delimiters.
//
// Input: pieces separated by NUL bytes.
//   piece 0   the text (it ends where the first NUL is, as every caller's does);
//   piece 1   bytes that lie in the buffer after the text's NUL, which the
//             splitter must never touch;
//   piece 2.. one call each: a mode byte, then the delimiter (possibly empty).
//             An odd mode byte gives the text again, "!" at its start and any
//             other odd byte at offset (byte / 2) into the buffer; an even one
//             goes on from the cursor. The first call always gives the text.
//
// Every call is checked against a model made with std::string_view::find on a
// copy of the buffer: the same field (or none), the same bytes in the buffer
// afterwards. So fields lie inside the text, and the buffer changes only by a
// NUL over the first byte of a found delimiter. FindText is checked the same
// way, and the buffer and the delimiter are allocated at their exact size so
// that AddressSanitizer sees any read past their NUL.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FieldSplitter.h"
#include "FuzzSupport.h"

namespace {

std::vector<std::string_view> SplitAtNul(std::string_view input) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t nul = input.find('\0');
        pieces.push_back(input.substr(0, nul));
        if (nul == std::string_view::npos) return pieces;
        input.remove_prefix(nul + 1);
    }
}

std::unique_ptr<char[]> ExactCopy(std::string_view bytes) {
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

// The NUL-ended text that starts at `at` in the model buffer.
std::string_view TextAt(const std::string& model, std::size_t at) {
    return std::string_view(model.data() + at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> pieces =
        SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view text = pieces[0];
    const std::string_view after = pieces.size() > 1 ? pieces[1] : std::string_view();

    std::string model;
    model.append(text).push_back('\0');
    model.append(after);
    const std::size_t bufferSize = model.size();
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::memcpy(buffer.get(), model.data(), bufferSize);
    char* const base = buffer.get();

    std::size_t cursor = 0;  // the model's cursor, an offset into the buffer
    for (std::size_t i = 2; i < pieces.size() || i == 2; ++i) {
        const std::string_view call = i < pieces.size() ? pieces[i] : std::string_view("!");
        const unsigned char mode = call.empty() ? 0 : static_cast<unsigned char>(call[0]);
        const std::unique_ptr<char[]> delimiter = ExactCopy(call.empty() ? call : call.substr(1));
        const std::string_view delim(delimiter.get());

        char* given = nullptr;
        if (i == 2 || (mode & 1) != 0) {
            cursor = (i == 2 || mode == '!') ? 0 : (mode >> 1) % (text.size() + 1);
            given = base + cursor;
        }

        // FindText from the cursor: the first whole occurrence, or none.
        const char* found = morvex::FindText(base + cursor, delimiter.get());
        const std::size_t at = delim.empty() ? std::string_view::npos : TextAt(model, cursor).find(delim);
        if (at == std::string_view::npos) {
            FUZZ_CHECK(found == nullptr);
        } else {
            FUZZ_CHECK(found == base + cursor + at);
        }
        FUZZ_CHECK(morvex::FindText(base + cursor, "") == nullptr);
        FUZZ_CHECK(std::memcmp(base, model.data(), bufferSize) == 0);

        char* const field = morvex::NextField(given, delimiter.get());

        std::size_t expected = cursor;
        bool expectField = true;
        if (delim.empty()) {
            cursor += TextAt(model, cursor).size();
        } else if (at == std::string_view::npos) {
            expectField = false;
        } else {
            model[cursor + at] = '\0';
            cursor += at + delim.size();
        }

        if (expectField) {
            FUZZ_CHECK(field == base + expected);
            FUZZ_CHECK(field >= base && field < base + bufferSize);
        } else {
            FUZZ_CHECK(field == nullptr);
        }
        FUZZ_CHECK(std::memcmp(base, model.data(), bufferSize) == 0);
    }
    return 0;
}
