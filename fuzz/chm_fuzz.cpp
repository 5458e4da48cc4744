// A CHM file of any bytes, read the way the helper process reads a book for
// the program (ChmService: the checks, then chmlib): the catalog's request
// (#SYSTEM and the top files), then every top file, the files #SYSTEM names
// and a page, each with a limit. chmlib is Debian's, not instrumented, but
// AddressSanitizer sees its reads, writes and frees through the C library, so
// a file that passes the checks and still makes chmlib overrun a buffer is a
// finding, as is a loop (the run's time limit).
//
// Checked besides: every answer is one of the protocol's, whole, and a read
// never gives more than its limit.
//
// Seeds: chmcmd's LZX files of a few pages (one block, five blocks), files of
// LZX's uncompressed blocks and of section 0 only made byte by byte, and the
// file whose reset table does not match its data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BookFuzzSupport.h"
#include "ChmHelperWire.h"
#include "ChmService.h"

namespace {

constexpr std::uint64_t kLimit = 1u << 20;

std::string Read(morvex::ChmService& service, const std::string& path, const std::string& object) {
    const std::string answer =
        service.Handle(morvex::chm_wire::Writer(morvex::chm_wire::kRead).Text(path).Text(object).Number(kLimit).Payload());
    morvex::chm_wire::Reader in(answer);
    const char kind = in.Kind();
    FUZZ_CHECK(kind == morvex::chm_wire::kDone || kind == morvex::chm_wire::kNothing ||
               kind == morvex::chm_wire::kRefused);
    if (kind == morvex::chm_wire::kNothing) return {};
    const std::string text = in.Text();
    FUZZ_CHECK(in.ok());
    if (kind == morvex::chm_wire::kDone) FUZZ_CHECK(text.size() <= kLimit);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile file("book.chm");
    fuzz::WriteFile(file.path, std::string_view(reinterpret_cast<const char*>(data), size));
    // A service of its own per input: the one of the helper keeps books open
    // by their file's identity, which a rewrite in the same clock tick keeps.
    morvex::ChmService service;
    const std::string answer = service.Handle(morvex::chm_wire::Writer(morvex::chm_wire::kDescribe).Text(file.path).Payload());
    morvex::chm_wire::Reader in(answer);
    const char kind = in.Kind();
    FUZZ_CHECK(kind == morvex::chm_wire::kDone || kind == morvex::chm_wire::kRefused);
    if (kind == morvex::chm_wire::kRefused) {
        FUZZ_CHECK(!in.Text().empty() && in.ok());
        return 0;
    }
    std::vector<std::string> objects;
    for (int field = 0; field < 3; ++field) objects.push_back("/" + in.Text());  // contents, index, home
    in.Text();                                                                     // title
    in.Number();                                                                   // locale
    const std::uint64_t files = in.Number();
    for (std::uint64_t i = 0; in.ok() && i < files; ++i) objects.push_back("/" + in.Text());
    FUZZ_CHECK(in.ok());
    objects.push_back("/index.html");
    if (objects.size() > 16) objects.resize(16);
    for (const std::string& object : objects) Read(service, file.path, object);
    return 0;
}
