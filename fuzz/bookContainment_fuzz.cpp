// A link of any contents, resolved for a book whose pages are plain files the
// way the Devhelp and docset readers resolve theirs (BookLinkResolver with the
// book's folder on disk), against a folder made once for the run: a few pages,
// and symbolic links that stay in the book or lead out of it (to a file, to a
// folder, relative, dangling).
//
// The input's first byte chooses the root: the book's folder, or a link to it
// (as Debian's Python book is reached). The rest is the link.
//
// Checked, whatever the link:
// - a link taken gives an address (the book's base address and the path, read
//   by QUrl as the window reads it) whose file lies under the root once its
//   dot steps are taken out, and, when it exists, whose real path (every link
//   followed) lies under the root's real path;
// - that file is never one of the files outside the book;
// - decoding the path a second time, as a careless reader might, still gives
//   no step that climbs and no NUL;
// - resolving the path again gives it back.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "BookFuzzSupport.h"
#include "BookPaths.h"

namespace {

struct Book {
    std::string base;     // the scratch folder
    std::string root;     // base + "book/"
    std::string alias;    // base + "alias/", a link to the book
    std::string outside;  // base + "outside/"
};

void Write(const std::string& path) { fuzz::WriteFile(path, "<title>x</title>"); }

const Book& TheBook() {
    static const Book book = [] {
        static fuzz::ScratchFile scratch("unused");
        Book made{scratch.folder, scratch.folder + "book/", scratch.folder + "alias/", scratch.folder + "outside/"};
        namespace fs = std::filesystem;
        fs::create_directories(made.root + "sub/deeper");
        fs::create_directories(made.outside + "deep");
        for (const char* page : {"page.html", "sub/inner.html", "sub/deeper/x.html", "a b.html", "100%.html"})
            Write(made.root + page);
        Write(made.outside + "secret.html");
        Write(made.outside + "deep/secret.html");
        fs::create_symlink(made.outside + "secret.html", made.root + "linkfile.html");
        fs::create_symlink(made.outside, made.root + "linkdir");
        fs::create_symlink("../../outside/deep", made.root + "sub/relative");
        fs::create_symlink("page.html", made.root + "same.html");
        fs::create_symlink("sub", made.root + "samesub");
        fs::create_symlink("/nonexistent-morvex-fuzz/x", made.root + "dangling");
        fs::create_symlink("loop", made.root + "loop");
        fs::create_symlink(made.root, scratch.folder + "alias");
        return made;
    }();
    return book;
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    std::free(real);
    return out;
}

bool Under(const std::string& path, const std::string& top) {
    return path == top.substr(0, top.size() - 1) || path.starts_with(top);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    TheBook();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Book& book = TheBook();
    const std::string root = (data[0] & 1) ? book.alias : book.root;
    const std::string_view link(reinterpret_cast<const char*>(data) + 1, size - 1);

    morvex::BookLinkResolver resolve(root, true);
    const std::optional<std::string> path = resolve(link);
    if (!path) {
        FUZZ_CHECK(resolve.outside() == 1);
        return 0;
    }
    FUZZ_CHECK(morvex::ResolveBookLink(*path, root) == path);

    const std::string address = morvex::FileFolderUrl(root) + *path;
    const QUrl url(QString::fromUtf8(address.data(), qsizetype(address.size())), QUrl::TolerantMode);
    FUZZ_CHECK(url.isValid() && url.isLocalFile());
    const std::string file = QDir::cleanPath(url.toLocalFile()).toStdString();
    FUZZ_CHECK(Under(file, root));

    const std::string real = RealPath(file);
    if (!real.empty()) {
        FUZZ_CHECK(Under(real, RealPath(book.root) + "/"));
        FUZZ_CHECK(real.find("/outside/") == std::string::npos);
    }

    const std::string pathPart = path->substr(0, path->find_first_of("?#"));
    const std::string twice = fuzz::DecodeOnce(fuzz::DecodeOnce(pathPart));
    FUZZ_CHECK(twice.find('\0') == std::string::npos);
    for (const std::string_view step : fuzz::SplitAt(twice, '/')) FUZZ_CHECK(step != "..");
    return 0;
}
