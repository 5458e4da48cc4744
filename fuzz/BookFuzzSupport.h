#pragma once

// What the book readers' fuzz targets share: the application object that Qt's
// SQL drivers need, files written from an input, and a browser's view of an
// address, to check that a page the window would open stays in its folder.

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"

namespace fuzz {

// The one application object of the run: Qt loads its SQL drivers as
// plugins, which it does only when there is one. It is never destroyed: at
// exit Qt's own globals may already be gone.
inline void StartApplication(int* argc, char*** argv) {
    static int count = *argc;
    static QCoreApplication* application = new QCoreApplication(count, *argv);
    (void)application;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// `bytes` as a gzip file, whole.
inline std::string Gzip(std::string_view bytes) {
    z_stream stream{};
    FUZZ_CHECK(::deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string out(::deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    FUZZ_CHECK(::deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(stream.total_out);
    ::deflateEnd(&stream);
    return out;
}

inline std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// A path step the way a browser takes it when it removes dot steps: "%2e"
// (either case) is a dot. Written apart from the readers' own decoding.
inline std::string DotsOf(std::string_view step) {
    std::string out;
    std::size_t i = 0;
    while (i < step.size()) {
        if (step.substr(i, 3) == "%2e" || step.substr(i, 3) == "%2E") {
            out += '.';
            i += 3;
        } else {
            out += step[i++];
        }
    }
    return out;
}

// The steps of an encoded URL path after a browser has taken out "." and
// ".." steps (never climbing above the top) and empty steps.
inline std::vector<std::string> BrowserSteps(std::string_view path) {
    std::vector<std::string> steps;
    for (const std::string_view step : SplitAt(path, '/')) {
        const std::string dots = DotsOf(step);
        if (dots == "..") {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && dots != ".") {
            steps.emplace_back(step);
        }
    }
    return steps;
}

// Whether the address the window makes of `base` and a path of the book
// (joined as they are, then read by QUrl as the window reads it) stays in the
// folder that `base` names once a browser has resolved its dot steps. An
// address that QUrl refuses opens nothing and counts as staying.
inline bool StaysInside(std::string_view base, std::string_view path) {
    const QUrl folder(QString::fromUtf8(base.data(), qsizetype(base.size())), QUrl::TolerantMode);
    FUZZ_CHECK(folder.isValid());
    const std::string address = std::string(base) + std::string(path);
    const QUrl url(QString::fromUtf8(address.data(), qsizetype(address.size())), QUrl::TolerantMode);
    if (!url.isValid()) return true;
    if (url.scheme() != folder.scheme() || url.host() != folder.host()) return false;
    const std::vector<std::string> top = BrowserSteps(folder.path(QUrl::FullyEncoded).toStdString());
    const std::vector<std::string> steps = BrowserSteps(url.path(QUrl::FullyEncoded).toStdString());
    if (steps.size() < top.size()) return false;
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (steps[i] != top[i]) return false;
    }
    return true;
}

// The model's side of decoding a link once, written apart from the readers'
// own: every "%" and two hex digits is a byte; any other "%" stays.
inline std::string DecodeOnce(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '%' && i + 2 < text.size() &&
                            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(text[i + 2]));
        if (escape) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whether bytes are UTF-8 as Qt reads it without replacing anything
// (overlong forms and surrogates are replaced).
inline bool IsUtf8(std::string_view bytes) {
    const QByteArray in(bytes.data(), qsizetype(bytes.size()));
    return QString::fromUtf8(in).toUtf8() == in;
}

// Whether a once-decoded text still holds an escape of a byte that a second
// decoding would make dangerous: ".", "/", "\", NUL, "%", or the lead byte of
// an overlong two-byte form.
inline bool HidesAnEscape(std::string_view decoded) {
    for (std::size_t i = 0; i + 2 < decoded.size(); ++i) {
        if (decoded[i] != '%') continue;
        const std::string hex(decoded.substr(i + 1, 2));
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
            continue;
        const int value = std::stoi(hex, nullptr, 16);
        if (value == 0 || value == '.' || value == '/' || value == '\\' || value == '%' || value == 0xC0 ||
            value == 0xC1)
            return true;
    }
    return false;
}

// Whether a path of a book is a plain relative path: no "." or ".." step
// (also written with "%2e"), no empty step but a last one, no "\", not
// starting with "/"; what follows "?" or "#" is not looked at.
inline bool IsCleanPath(std::string_view path) {
    const std::string_view part = path.substr(0, path.find_first_of("?#"));
    if (part.empty()) return true;
    if (part[0] == '/' || part.find('\\') != std::string_view::npos) return false;
    const std::vector<std::string_view> steps = SplitAt(part, '/');
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string dots = DotsOf(steps[i]);
        if (dots == "." || dots == "..") return false;
        if (steps[i].empty() && i + 1 < steps.size()) return false;
    }
    return true;
}

}  // namespace fuzz
