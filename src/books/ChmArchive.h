#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChmValidator.h"

struct chmFile;

namespace morvex {

// One open CHM file (Microsoft's compiled HTML help), through chmlib. A
// handle is used by one thread at a time. Only the CHM helper process
// (ChmHelper) and the fuzzer open one: chmlib is old and trusts the file, so
// the program itself never runs it.
class ChmArchive {
public:
    // Whether the file is checked (ValidateChm) before chmlib reads it: always,
    // but in the test that shows what the helper process contains.
    enum class Checks { Validate, TrustTheFile };

    // Throws EBookError when the file is not a CHM file or fails the checks.
    explicit ChmArchive(const std::string& path, Checks checks = Checks::Validate);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // The bytes of the object at `objectPath` ("/dir/page.htm"); nothing when
    // there is no such object, it is larger than `limit` or cannot be read.
    std::optional<std::string> Read(std::string_view objectPath, std::uint64_t limit) const;
    // The names of the files at the top of the archive ("book.hhc").
    std::vector<std::string> TopFiles() const;
    // The paths of its pages ("/dir/page.htm"): every object whose name ends
    // in .htm or .html, in the archive's order, at most kMaxPages.
    std::vector<std::string> Pages() const;
    static constexpr std::size_t kMaxPages = 200000;

    // What the #SYSTEM object says, in the file's own code page.
    struct System {
        std::string contentsFile;
        std::string indexFile;
        std::string defaultTopic;
        std::string title;
        std::uint32_t locale = 0;
    };
    System ReadSystem() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;  // the file checked; chmlib opens it again through /proc
    chmFile* file_ = nullptr;
    ChmLayout layout_;
    bool trusted_ = false;
};

}  // namespace morvex
