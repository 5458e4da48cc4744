#include "ViewerController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "Errors.h"
#include "FieldSplitter.h"
#include "SiteList.h"
#include "stdFiles.h"

namespace morvex {
namespace {

// Site list files of 4 GiB or more are refused, here as when a site is read.
constexpr std::uint64_t kMaxSiteListBytes = std::numeric_limits<std::uint32_t>::max();

// The first line as the catalog reads it: up to the first LF (or a Ctrl-Z),
// every CR left out. Only regular files are opened for reading, so a FIFO cannot block.
std::string readFirstLine(const std::string& path) {
    // A socket cannot even be opened; anything but a regular file is refused
    // alike, before it is opened.
    struct stat before {};
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        throw EInOutError(S_ISDIR(before.st_mode) ? EISDIR : EACCES);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw EInOutError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw EInOutError(errno);
    if (!S_ISREG(info.st_mode)) throw EInOutError(S_ISDIR(info.st_mode) ? EISDIR : EACCES);

    // The caption is all that is needed of the line: the bytes before its first
    // "|". Reading stops there, so a huge first line costs no memory.
    if (static_cast<std::uint64_t>(info.st_size) >= kMaxSiteListBytes) throw EInOutError(EFBIG);
    std::string line;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(errno);
        }
        if (n == 0) return line;
        for (ssize_t i = 0; i < n; ++i) {
            // Ctrl-Z marks the end of a text file, as it always has for this
            // reader; a NUL ends the caption.
            const char c = chunk[i];
            if (c == '\n' || c == '\x1a' || c == '\0') return line;
            if (c == '\r') continue;
            line.push_back(c);
            if (c == '|') return line;
        }
    }
}

struct OutlineSwitchGuard {
    ViewerView& view;
    OutlineSwitchGuard(ViewerView& v) : view(v) {
        view.freezeOutline();
        view.detachOutlineNotification();
    }
    ~OutlineSwitchGuard() {
        view.unfreezeOutline();
        view.reattachOutlineNotification();
    }
};

}  // namespace

ViewerController::ViewerController(std::string programDir, ViewerView& view)
    : programDir_(std::move(programDir)), view_(view) {}

void ViewerController::FormCreate(const StartupArguments& arguments) {
    view_.showAndPaint();
    siteFiles_.clear();
    entries_.clear();
    UpdateSiteListClick(false);

    const std::string name = SiteFileName(arguments.site);
    int index = -1;
    for (std::size_t i = 0; i < siteFiles_.size(); ++i) {
        if (SameTextIgnoringCase(siteFiles_[i], name)) {
            index = static_cast<int>(i);
            break;
        }
    }
    view_.selectSiteChooserIndex(index);
    if (view_.siteChooserIndex() == -1) view_.selectSiteChooserIndex(0);
    SiteListSelect();

    if (arguments.entry.empty()) return;
    for (NodeId node = outline_.first(); node != kNoNode; node = outline_.next(node)) {
        if (outline_.imageIndex(node) == 1 && SameTextIgnoringCase(outline_.text(node), arguments.entry)) {
            view_.selectOutlineNode(node);
            return;
        }
    }
}

void ViewerController::UpdateSiteListClick(bool byUser) {
    view_.clearSiteChooser();
    siteFiles_.clear();
    FindFilesToList(programDir_ + "*.lst", faAnyFile, siteFiles_);
    for (const std::string& file : siteFiles_) {
        std::string line = readFirstLine(programDir_ + file);
        const char* caption = NextField(line.data(), "|");
        view_.appendSiteChooser(caption ? std::string(caption) : std::string());
    }
    if (byUser) {
        view_.selectSiteChooserIndex(0);
        SiteListSelect();
    }
}

void ViewerController::SiteListSelect() {
    OutlineSwitchGuard guard(view_);
    const int index = view_.siteChooserIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= siteFiles_.size()) throw EStringListError(index);
    const SiteListText site = ReadSiteList(programDir_ + siteFiles_[static_cast<std::size_t>(index)]);
    SetSiteHeader(std::string(site.header()));
    LoadOutline(site, outline_, entries_);
}

void ViewerController::SetSiteHeader(const std::string& header) {
    if (header.empty()) {
        view_.setSiteCaption({});
        return;
    }
    std::string buffer = header;
    auto field = [](const char* f) { return f ? std::string(f) : std::string(); };
    const std::string caption = field(NextField(buffer.data(), "|"));
    view_.setSiteCaption(caption);
    currentSite_.HomeURL = field(NextField(nullptr, "|"));
    currentSite_.BaseURL = field(NextField(nullptr, ""));
}

void ViewerController::TreeViewChange(NodeId node) {
    if (node == kNoNode || node >= outline_.size() || outline_.imageIndex(node) <= 0) return;
    view_.Navigate(currentSite_.BaseURL + entries_.EntryPath(outline_.text(node)));
}

void ViewerController::FormDestroy() {
    siteFiles_.clear();
    entries_.clear();
}

}  // namespace morvex
