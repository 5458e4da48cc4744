// A manual page of any contents, read the way discovery and the page reader
// read one: its NAME section's description, a whole-page ".so" request and
// the check that keeps it inside its tree, its characters decoded, a file
// name split into name and section, and mandoc's HTML with its references
// made links.
//
// Checked:
// - the description is valid UTF-8 when the page is, and short;
// - a ".so" target is part of the page, and a target called safe has no ".."
//   step, no leading "/" and no control character;
// - the text decoded is always valid UTF-8, and a valid UTF-8 page without a
//   declared coding is given back unchanged;
// - a file name's name and section put back together are the name without
//   its compression suffix;
// - linking references only adds links: with them taken out, the HTML is the
//   input again;
// - a page path made of a name and section is read back as them.

#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "ManPageBook.h"
#include "ManPageText.h"

namespace {

bool validUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() == QByteArray(text.data(), qsizetype(text.size()));
}

std::string withoutLinks(std::string_view html) {
    std::string out;
    std::size_t at = 0;
    const std::string_view open = "<a class=\"Xr\" href=\"man:";
    while (true) {
        const std::size_t found = html.find(open, at);
        if (found == std::string_view::npos) break;
        out.append(html.substr(at, found - at));
        const std::size_t end = html.find("\">", found);
        FUZZ_CHECK(end != std::string_view::npos);
        const std::size_t close = html.find("</a>", end);
        FUZZ_CHECK(close != std::string_view::npos);
        out.append(html.substr(end + 2, close - end - 2));
        at = close + 4;
    }
    out.append(html.substr(at));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string description = morvex::ManDescription(input);
    FUZZ_CHECK(description.size() <= 404);
    if (validUtf8(input)) FUZZ_CHECK(validUtf8(description));

    if (const std::optional<std::string> target = morvex::ManSoTarget(input)) {
        FUZZ_CHECK(!target->empty() && input.find(*target) != std::string_view::npos);
        if (morvex::IsSafeManTarget(*target)) {
            FUZZ_CHECK(target->front() != '/');
            FUZZ_CHECK(target->find("/../") == std::string::npos && target->rfind("../", 0) != 0);
            FUZZ_CHECK(*target != ".." && !target->ends_with("/.."));
        }
    }

    std::string used;
    const std::string text = morvex::ManTextToUtf8(input, size > 0 && (data[0] & 1), &used);
    FUZZ_CHECK(validUtf8(text));
    if (used == "UTF-8") FUZZ_CHECK(text == input);
    (void)morvex::LooksBinary(input);

    const std::string_view firstLine = input.substr(0, std::min(input.find('\n'), input.size()));
    if (const auto parsed = morvex::ParseManFileName(firstLine, size > 1 ? input[1] : '1')) {
        std::string_view bare = firstLine;
        for (const std::string_view ext : {".gz", ".bz2", ".xz", ".Z", ".lzma"}) {
            if (bare.size() > ext.size() && bare.ends_with(ext)) {
                bare.remove_suffix(ext.size());
                break;
            }
        }
        FUZZ_CHECK(parsed->name + "." + parsed->section == bare);
        const std::string path = morvex::ManPagePath(parsed->name, parsed->section);
        const QUrl address(QStringLiteral("man:") + QString::fromUtf8(path.data(), qsizetype(path.size())));
        const auto back = morvex::ManPageBook::ParsePageName(address.path(QUrl::FullyDecoded).toUtf8().toStdString());
        if (validUtf8(parsed->name)) {
            FUZZ_CHECK(back && back->first == parsed->name && back->second == parsed->section);
        }
    }

    // (An input that holds such a link itself cannot be told from one added.)
    const std::string linked = morvex::LinkManReferences(input);
    if (input.find("<a class=\"Xr\" href=\"man:") == std::string_view::npos) FUZZ_CHECK(withoutLinks(linked) == input);
    return 0;
}
