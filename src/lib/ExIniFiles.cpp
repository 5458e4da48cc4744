#include "ExIniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>

#include "Errors.h"
#include "FieldSplitter.h"
#include "stdFiles.h"

namespace morvex {
namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

// Blanks, tabs and every other control byte go; bytes of 128 and above are
// characters of the code page and stay.
bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

// The entry name of a line: the text before its first '='. A line without
// '=' has no name and is never found.
bool lineHasName(std::string_view line, std::string_view name) {
    const std::size_t eq = line.find('=');
    return eq != std::string_view::npos && sameText(line.substr(0, eq), name);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports the result: for a file just written, close can
    // be the first to tell of a failed write.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The temporary file of a save: removed again unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TemporaryFile() {
        if (fd_.get() >= 0) fd_.close();
        if (!kept_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    FileDescriptor& fd() { return fd_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    FileDescriptor fd_;
    bool kept_ = false;
};

// The file a save replaces. A symbolic link is followed, so that the link
// stays and the file it points to gets the new text.
std::string resolveTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

// Creates a new empty file beside `target` that no one else has open. The
// mode 0666 lets the umask decide, as for any newly created file.
std::unique_ptr<TemporaryFile> createTemporaryBeside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    // A short prefix keeps the name within the file system's limit even when
    // the settings file's own name is near it.
    const std::string prefix = folder + "." + base.substr(0, 64) + ".tmp-";

    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = prefix + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) return std::make_unique<TemporaryFile>(path, fd);
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool writeAll(const WriteFunction& write, int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing would loop for ever; the disk is full.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Makes the rename itself durable. Not every file system can do this, and
    // the new file is in place either way, so a failure here is no failure of
    // the save.
    if (fd.get() >= 0) ::fsync(fd.get());
}

bool replaceFile(const std::string& path, const std::string& text, const WriteFunction& write) {
    const std::string target = resolveTarget(path);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        // Only a regular file is replaced; a folder, FIFO or device stays.
        if (!S_ISREG(old.st_mode)) return false;
        // A file the user has made read-only keeps its text, as it would if
        // it were rewritten in place.
        FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (probe.get() < 0) return false;
    }

    const std::unique_ptr<TemporaryFile> temporary = createTemporaryBeside(target);
    if (!temporary) return false;
    // The settings file may have been made private on purpose. Failing to
    // copy the bits (a file system without them) does not stop the save.
    if (exists) ::fchmod(temporary->fd().get(), old.st_mode & 07777);

    if (!writeAll(write, temporary->fd().get(), text)) return false;
    if (::fsync(temporary->fd().get()) != 0) return false;
    if (!temporary->fd().close()) return false;
    if (::rename(temporary->path().c_str(), target.c_str()) != 0) return false;
    temporary->keep();

    syncFolderOf(target);
    return true;
}

}  // namespace

std::string SettingsPathFor(const std::string& programFile) {
    const std::size_t slash = programFile.rfind('/');
    const std::size_t dot = programFile.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        return programFile.substr(0, dot) + ".ini";
    }
    return programFile + ".ini";
}

std::string SettingsPath() { return SettingsPathFor(ProgramFilePath()); }

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;

    std::size_t hexFrom = 0;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hexFrom = i + 1;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexFrom = i + 2;
    }

    if (hexFrom != 0) {
        if (hexFrom == text.size()) return false;
        std::uint64_t accumulated = 0;
        for (std::size_t j = hexFrom; j < text.size(); ++j) {
            const int digit = hexDigit(text[j]);
            if (digit < 0) return false;
            accumulated = accumulated * 16 + static_cast<std::uint64_t>(digit);
            if (accumulated > UINT32_MAX) return false;
        }
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(accumulated));
        return true;
    }

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : INT32_MAX;
    std::uint64_t accumulated = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
        accumulated = accumulated * 10 + static_cast<std::uint64_t>(text[j] - '0');
        if (accumulated > limit) return false;
    }
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(accumulated)
                                               : static_cast<std::int64_t>(accumulated));
    return true;
}

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) { Load(); }

void TMemIniFile::Load() {
    // Looked at before opening: opening a FIFO could wait for a writer, and
    // opening some devices does something. Only a regular file is read.
    struct stat info {};
    if (::stat(fileName_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;

    FileDescriptor fd(::open(fileName_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return;  // gone in between
        throw EFOpenError(fileName_);
    }
    // What was opened may not be what was looked at, if the file was replaced
    // in between.
    if (::fstat(fd.get(), &info) != 0) throw EFOpenError(fileName_);
    if (!S_ISREG(info.st_mode)) return;

    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFOpenError(fileName_);
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    Parse(text);
}

void TMemIniFile::Parse(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);

        if (line.empty() || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back(Section{std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        if (sections_.empty()) continue;
        std::vector<std::string>& lines = sections_.back().lines;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            lines.emplace_back(line);
        } else {
            std::string entry(trim(line.substr(0, eq)));
            entry += '=';
            entry += trim(line.substr(eq + 1));
            lines.push_back(std::move(entry));
        }
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const {
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        if (sameText(it->name, name)) return &*it;
    }
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::string TMemIniFile::ReadValue(std::string_view section, std::string_view name,
                                   std::string_view defaultValue) const {
    if (const Section* found = FindSection(section)) {
        for (auto it = found->lines.rbegin(); it != found->lines.rend(); ++it) {
            if (lineHasName(*it, name)) return it->substr(name.size() + 1);
        }
    }
    return std::string(defaultValue);
}

void TMemIniFile::WriteValue(std::string_view section, std::string_view name, std::string_view value) {
    Section* target = FindSection(section);
    if (target == nullptr) {
        sections_.push_back(Section{std::string(section), {}});
        target = &sections_.back();
    }
    std::string line(name);
    line += '=';
    line += value;
    for (auto it = target->lines.rbegin(); it != target->lines.rend(); ++it) {
        if (lineHasName(*it, name)) {
            *it = std::move(line);
            return;
        }
    }
    target->lines.push_back(std::move(line));
}

std::int32_t TMemIniFile::ReadInt(std::string_view section, std::string_view name,
                                  std::int32_t defaultValue) const {
    std::int32_t value = 0;
    return TryStrToInt(ReadValue(section, name, ""), value) ? value : defaultValue;
}

void TMemIniFile::WriteInt(std::string_view section, std::string_view name, std::int32_t value) {
    WriteValue(section, name, std::to_string(value));
}

std::string TMemIniFile::Text() const {
    std::string text;
    for (const Section& section : sections_) {
        text += '[';
        text += section.name;
        text += "]\r\n";
        for (const std::string& line : section.lines) {
            text += line;
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

bool TMemIniFile::SaveFile() const {
    try {
        return replaceFile(fileName_, Text(), write_ ? write_ : WriteFunction(::write));
    } catch (...) {
        // The window ignores a failed save, whatever its kind; the old file is
        // still in place because the rename is the last step.
        return false;
    }
}

TMemIniFileEx::TMemIniFileEx() : TMemIniFile(SettingsPath()) {}

TMemIniFileEx::TMemIniFileEx(std::string fileName) : TMemIniFile(std::move(fileName)) {}

std::int32_t TMemIniFileEx::ReadInt(std::string_view name, std::int32_t defaultValue) const {
    return ReadInt(CurrentSection, name, defaultValue);
}

void TMemIniFileEx::WriteInt(std::string_view name, std::int32_t value) {
    WriteInt(CurrentSection, name, value);
}

Rect TMemIniFileEx::ReadRect(std::string_view section, std::string_view name, const Rect& defaultRect) const {
    // NextField cuts in place, so it works on a copy of the value.
    std::string text = ReadValue(section, name, "");
    char* const top = NextField(text.data(), ",");
    char* const left = NextField(nullptr, ",");
    char* const bottom = NextField(nullptr, ",");
    char* const right = NextField(nullptr, "");

    Rect result = defaultRect;
    const auto readEdge = [](const char* piece, std::int32_t& edge) {
        std::int32_t value = 0;
        if (piece != nullptr && TryStrToInt(piece, value)) edge = value;
    };
    readEdge(top, result.top);
    readEdge(left, result.left);
    readEdge(bottom, result.bottom);
    readEdge(right, result.right);
    return result;
}

void TMemIniFileEx::WriteRect(std::string_view section, std::string_view name, const Rect& rect) {
    WriteValue(section, name,
               std::to_string(rect.top) + "," + std::to_string(rect.left) + "," + std::to_string(rect.bottom) +
                   "," + std::to_string(rect.right));
}

Rect TMemIniFileEx::ReadRect(std::string_view name, const Rect& defaultRect) const {
    return ReadRect(CurrentSection, name, defaultRect);
}

void TMemIniFileEx::WriteRect(std::string_view name, const Rect& rect) {
    WriteRect(CurrentSection, name, rect);
}

}  // namespace morvex
