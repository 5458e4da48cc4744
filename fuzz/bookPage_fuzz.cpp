// An address of a book's own scheme of any contents, mapped to the file it
// names inside a Qt help or CHM file the way the page handler maps it
// (BookInnerPath, QtHelpReader::PageNameOf, ChmReader::ObjectNameOf), and read
// through a reader whose archives do not hold that file.
//
// The input's first byte says how the address is made, as the engine or a
// page could make it: (0) "qthelp://org.example.tiny/" and the rest, read by
// QUrl; (1) the same under "morvex-chm://"; (2) the rest as a whole address;
// (3) a CHM address whose path is set to the rest, decoded.
//
// Checked against a model that decodes the encoded path once and walks it:
// - a path is taken from its top ("/" put in front of one without, as an
//   address of a scheme without a host has); it is refused when it holds a
//   NUL, bytes that are not UTF-8, or an escape a second decoding would make
//   dangerous; "\" and "%2F" are separators; it is refused when ".." climbs
//   above the top or when it names a folder or nothing; otherwise it is the
//   decoded steps, "%23" and "%3F" kept in a name;
// - a CHM object is "/" and that path, never one of the file's own records
//   ("#...", "$...", "::"); a Qt help file is the first step as its folder and
//   the rest as its name;
// - the address made again from a path (each step encoded) names that path;
// - reading never throws and finds nothing where there is nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BookArchives.h"
#include "BookFuzzSupport.h"
#include "BookPaths.h"
#include "BookPageReader.h"
#include "ChmReader.h"
#include "QtHelpReader.h"

namespace {

using morvex::BookPageReader;

std::optional<QString> Model(const QUrl& address) {
    std::string encoded = address.path(QUrl::FullyEncoded).toStdString();
    if (!encoded.starts_with('/')) encoded.insert(0, "/");
    std::string decoded = fuzz::DecodeOnce(encoded);
    if (decoded.find('\0') != std::string::npos || !fuzz::IsUtf8(decoded) || fuzz::HidesAnEscape(decoded))
        return std::nullopt;
    // Decoded, a "\\" and a "%2F" are separators like any "/".
    for (char& c : decoded) {
        if (c == '\\') c = '/';
    }
    std::vector<std::string> steps;
    for (const std::string_view step : fuzz::SplitAt(decoded, '/')) {
        if (step == "..") {
            if (steps.empty()) return std::nullopt;
            steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.emplace_back(step);
        }
    }
    if (steps.empty() || decoded.back() == '/') return std::nullopt;
    QString path;
    for (const std::string& step : steps) path += (path.isEmpty() ? QString() : QStringLiteral("/")) + QString::fromStdString(step);
    return path;
}

QUrl AddressOf(std::uint8_t how, std::string_view rest) {
    const QString text = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
    switch (how & 3) {
        case 0: return QUrl(QStringLiteral("qthelp://org.example.tiny/") + text, QUrl::TolerantMode);
        case 1: return QUrl(QStringLiteral("morvex-chm://tiny-0badf00d/") + text, QUrl::TolerantMode);
        case 2: return QUrl(text, QUrl::TolerantMode);
        default: {
            QUrl address(QStringLiteral("morvex-chm://tiny-0badf00d/"));
            address.setPath(text, QUrl::DecodedMode);
            return address;
        }
    }
}

// The address of a path as the readers make one: a base, then the path with
// each step encoded.
QUrl AddressAgain(const QString& path) {
    std::string address = "morvex-chm://tiny-0badf00d/";
    const QByteArray bytes = path.toUtf8();
    bool first = true;
    for (const std::string_view step : fuzz::SplitAt(std::string_view(bytes.constData(), std::size_t(bytes.size())), '/')) {
        address += (first ? "" : "/") + morvex::PercentEncodeSegment(step);
        first = false;
    }
    return QUrl(QString::fromStdString(address), QUrl::StrictMode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QUrl address = AddressOf(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    const std::optional<QString> inner = morvex::BookInnerPath(address);
    const std::optional<QString> expected = Model(address);
    FUZZ_CHECK(inner == expected);

    const std::optional<std::string> object = morvex::ChmReader::ObjectNameOf(address);
    const std::optional<morvex::QtHelpReader::PageName> qtHelp = morvex::QtHelpReader::PageNameOf(address);
    if (!inner) {
        FUZZ_CHECK(!object && !qtHelp);
    } else {
        const bool record = inner->startsWith(u'#') || inner->startsWith(u'$') || inner->contains(QStringLiteral("::"));
        FUZZ_CHECK(object.has_value() == !record);
        if (object) FUZZ_CHECK(*object == "/" + inner->toStdString());

        const qsizetype slash = inner->indexOf(u'/');
        FUZZ_CHECK(qtHelp.has_value() == (slash > 0));
        if (qtHelp) {
            FUZZ_CHECK(qtHelp->folder == inner->left(slash) && !qtHelp->folder.contains(u'/'));
            FUZZ_CHECK(!qtHelp->name.isEmpty() && qtHelp->folder + u'/' + qtHelp->name == *inner);
        }

        const QUrl again = AddressAgain(*inner);
        FUZZ_CHECK(again.isValid());
        FUZZ_CHECK(morvex::BookInnerPath(again) == inner);
    }

    // A reader that knows the book's host name but whose file is not there
    // any more, and one that knows nothing: nothing is found, nothing thrown.
    static const auto archives = [] {
        auto made = std::make_shared<morvex::BookArchives>();
        made->Add("qthelp", "org.example.tiny", "/nonexistent/morvex-fuzz/tiny.qch");
        made->Add("morvex-chm", "tiny-0badf00d", "/nonexistent/morvex-fuzz/tiny.chm");
        return made;
    }();
    static const BookPageReader reader(archives);
    FUZZ_CHECK(!reader.Read(address));
    return 0;
}
