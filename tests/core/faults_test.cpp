// Faults of the outside world that must never lose data or hang the viewer:
// a settings save that cannot write (read-only place, full disk, killed in the
// middle) and site list files that change after the catalog found them, are no
// plain files, or are very large.
//
// Anything that might block, run out of memory or needs other rights runs in a
// child process with a deadline, so that a fault fails the test instead of
// hanging or killing the test program.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "ExIniFiles.h"
#include "Outline.h"
#include "TestFiles.h"
#include "ViewerController.h"
#include "WindowSettings.h"
#include "../support/CatalogView.h"
#include "../support/FixedWindow.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::FixedWindow;
using test::TempFolder;

// --- Helpers ---------------------------------------------------------------

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Root passes every permission check, so a child that has to meet one first
// becomes "nobody". False when that is not allowed here.
bool BecomeUnprivileged() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}
constexpr const char* kNoUnprivilegedUser = "cannot become an unprivileged user";

// Memory figures under AddressSanitizer include its shadow memory and the
// freed blocks it holds back, so bounds on memory are checked without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

long long ResidentMemory() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The peak resident memory of this process so far.
long long PeakMemory() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

void WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Runs `body` in a child process that is killed after `seconds`, and, when
// `memoryLimit` is given, as soon as it holds more memory than that: a reader
// that runs away must fail the test, not take the machine's memory. The body
// returns what went wrong, or the empty string; so does RunInChild, which adds
// how the child ended when it did not end by itself.
std::string RunInChild(const std::function<std::string()>& body, unsigned seconds = 20,
                       long long memoryLimit = 0) {
    int channel[2];
    if (::pipe(channel) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(channel[0]);
        ::alarm(seconds);
        if (memoryLimit > 0) {
            std::thread([fd = channel[1], memoryLimit] {
                for (;;) {
                    const long long resident = ResidentMemory();
                    if (resident > memoryLimit) {
                        WriteAll(fd, "stopped on reaching " + std::to_string(resident >> 20) + " MB of memory");
                        ::_exit(0);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }).detach();
        }
        std::string problem;
        try {
            problem = body();
        } catch (const std::exception& error) {
            problem = std::string("unexpected exception: ") + error.what();
        } catch (...) {
            problem = "unexpected exception";
        }
        WriteAll(channel[1], problem);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string problem;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        problem.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        problem += std::string(problem.empty() ? "" : "; ") + "child killed by signal " +
                   std::to_string(WTERMSIG(status)) + (WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
    } else if (WEXITSTATUS(status) != 0) {
        problem += "; child exited with " + std::to_string(WEXITSTATUS(status));
    }
    return problem;
}

// --- The settings file ----------------------------------------------------

// Whether the save went through; a failed one says why, which these tests
// do not look at.
bool Saves(const WindowGeometry& window, const std::string& path) {
    try {
        SaveWindowSettings(window, path);
        return true;
    } catch (const EFileWriteError&) {
        return false;
    }
}

// A settings file already in the form a save writes, so that the text after a
// save is known exactly: the values are replaced and nothing else changes.
std::string SettingsText(const Rect& r, std::int32_t pane, const std::string& rest) {
    return "[General]\r\nWindowSize=" + std::to_string(r.top) + "," + std::to_string(r.left) + "," +
           std::to_string(r.bottom) + "," + std::to_string(r.right) + "\r\nStripPos=" + std::to_string(pane) +
           "\r\n\r\n" + rest;
}

// Another program's section of `lines` entries, about 40 bytes each.
std::string OtherSection(std::size_t lines) {
    std::string text = "[Other program]\r\n";
    for (std::size_t i = 0; i < lines; ++i) {
        text += "key" + std::to_string(i) + "=a value that must survive every save\r\n";
    }
    return text + "\r\n";
}

const Rect kOldRect{1, 2, 3, 4};
const Rect kNewRect{100, 50, 900, 650};
const std::string kOldSettings = SettingsText(kOldRect, 5, OtherSection(3));
const std::string kNewSettings = SettingsText(kNewRect, 250, OtherSection(3));

struct ReadOnlyCase {
    const char* name;
    bool needsUnprivileged;
    // Makes the place and returns {settings path, the file whose bytes must stay}.
    std::function<std::pair<std::string, std::string>(const TempFolder&)> make;
    // Named so in test lists, not by its bytes.
    friend void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsSaveReadOnlyTest : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(SettingsSaveReadOnlyTest, FailsAndKeepsTheOldFile) {
    TempFolder folder;
    // The unprivileged child must reach the files.
    ::chmod(folder.path().c_str(), 0755);
    const auto [path, kept] = GetParam().make(folder);
    const std::string oldBytes = ReadBytes(kept);
    const unsigned oldMode = ModeOf(kept);
    const std::set<std::string> oldNames = NamesIn(fs::path(kept).parent_path().string());

    // (A copy of the binding: clang 14 cannot capture a structured binding.)
    const std::string problem = RunInChild([&, path = path]() -> std::string {
        if (GetParam().needsUnprivileged && !BecomeUnprivileged()) return kNoUnprivilegedUser;
        FixedWindow window(kNewRect, 250);
        try {
            SaveWindowSettings(window, path);
            return "the save reported success";
        } catch (const EFileWriteError&) {
            return {};
        }
    });
    if (problem == kNoUnprivilegedUser) GTEST_SKIP() << problem << ", so permissions cannot be tested";
    EXPECT_EQ(problem, "");
    EXPECT_EQ(ReadBytes(kept), oldBytes);
    EXPECT_EQ(ModeOf(kept), oldMode);
    EXPECT_EQ(NamesIn(fs::path(kept).parent_path().string()), oldNames) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Places, SettingsSaveReadOnlyTest,
    ::testing::Values(
        ReadOnlyCase{"ReadOnlyFolder", true,
                     [](const TempFolder& f) {
                         const std::string path = f.makeFolder("program") + "/viewer.ini";
                         f.write("program/viewer.ini", kOldSettings);
                         ::chmod((f / "program").c_str(), 0555);
                         return std::pair{path, path};
                     }},
        ReadOnlyCase{"ReadOnlyFileInWritableFolder", true,
                     [](const TempFolder& f) {
                         const std::string path = f.makeFolder("program") + "/viewer.ini";
                         ::chmod((f / "program").c_str(), 0777);
                         f.write("program/viewer.ini", kOldSettings);
                         ::chmod(path.c_str(), 0444);
                         return std::pair{path, path};
                     }},
        // Holds for root as well: no one can create a file below a plain file.
        ReadOnlyCase{"FolderThatIsAFile", false,
                     [](const TempFolder& f) {
                         const std::string file = f.write("program", kOldSettings);
                         return std::pair{file + "/viewer.ini", file};
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsSaveFault, FullDiskKeepsTheOldFileWhole) {
    TempFolder folder;
    const std::string path = folder / "viewer.ini";
    // Large enough that a save takes many writes.
    const std::string oldText = SettingsText(kOldRect, 5, OtherSection(2000));
    const std::string newText = SettingsText(kNewRect, 250, OtherSection(2000));
    ASSERT_GT(newText.size(), 65536u);

    // The disk is simulated by a limit on the size of any file this process
    // writes: a write beyond it fails as on a full disk.
    const struct {
        rlim_t limit;
        bool saved;
    } cases[] = {
        {0, false},
        {4096, false},
        {newText.size() / 2, false},
        {newText.size() - 1, false},
        {newText.size(), true},  // exactly enough room
    };
    for (const auto& c : cases) {
        folder.write("viewer.ini", oldText);
        const std::string problem = RunInChild([&]() -> std::string {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
            FixedWindow window(kNewRect, 250);
            return Saves(window, path) == c.saved ? "" : "the save returned the wrong result";
        });
        EXPECT_EQ(problem, "") << "limit " << c.limit;
        EXPECT_EQ(ReadBytes(path), c.saved ? newText : oldText) << "limit " << c.limit;
        EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"viewer.ini"}) << "limit " << c.limit;
    }
}

TEST(SettingsSaveFault, KilledHalfwayThroughTheWriteLeavesTheOldText) {
    TempFolder folder;
    const std::string path = folder.write("viewer.ini", kOldSettings);
    int halfway[2];
    ASSERT_EQ(::pipe(halfway), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(20);
        TMemIniFileEx settings(path);
        settings.CurrentSection = "General";
        settings.WriteRect("WindowSize", kNewRect);
        settings.WriteInt("StripPos", 250);
        settings.SetWriteFunction([&](int fd, const void* data, std::size_t size) -> ssize_t {
            // Half the text goes out, then the process waits to be killed.
            (void)!::write(fd, data, size / 2);
            (void)!::write(halfway[1], "w", 1);
            for (;;) ::pause();
        });
        settings.SaveFile();
        ::_exit(1);
    }
    ::close(halfway[1]);
    char signal = 0;
    ASSERT_EQ(::read(halfway[0], &signal, 1), 1) << "the child never reached the write";
    ::close(halfway[0]);
    EXPECT_EQ(ReadBytes(path), kOldSettings) << "while the new text is half written";
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(ReadBytes(path), kOldSettings);
    // The next run still reads the old values and its save goes through.
    FixedWindow window({0, 0, 0, 0}, 0);
    RestoreWindowSettings(window, path);
    EXPECT_EQ(window.outerRect(), kOldRect);
    window.setOuterRect(kNewRect);
    window.setLeftPaneWidth(250);
    EXPECT_NO_THROW(SaveWindowSettings(window, path));
    EXPECT_EQ(ReadBytes(path), kNewSettings);
}

TEST(SettingsSaveFault, KilledAtAnyMomentTheFileIsTheOldOrTheNewText) {
    TempFolder folder;
    const std::string path = folder / "viewer.ini";
    // Large enough that writing and flushing it takes a while.
    const std::string rest = OtherSection(10000);
    const Rect rects[] = {kOldRect, kNewRect};
    const std::string texts[] = {SettingsText(rects[0], 5, rest), SettingsText(rects[1], 6, rest)};
    folder.write("viewer.ini", texts[0]);

    const auto check = [&](const char* when) {
        const std::string bytes = ReadBytes(path);
        const bool whole = bytes == texts[0] || bytes == texts[1];
        EXPECT_TRUE(whole) << when << ": the file holds " << bytes.size() << " bytes of neither text";
        return whole;
    };
    const auto temporaryFiles = [&] {
        std::set<std::string> names = NamesIn(folder.path());
        names.erase("viewer.ini");
        return names;
    };

    // Each round starts a child that saves the two windows in turn and tells
    // of each finished save. Once one save is through, the parent waits for
    // the next one's temporary file to appear, reads the file for a few
    // milliseconds more (a different number each round) and kills the child.
    const int delaysMs[] = {0, 0, 0, 1, 2, 5};
    int killsWhileWriting = 0;
    for (const int delayMs : delaysMs) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(progress[0]);
            ::alarm(60);
            for (int i = 1;; ++i) {
                FixedWindow window(rects[i % 2], 5 + i % 2);
                Saves(window, path);
                (void)!::write(progress[1], "s", 1);
            }
        }
        ::close(progress[1]);

        char saved = 0;
        ASSERT_EQ(::read(progress[0], &saved, 1), 1);
        check("after a save");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (temporaryFiles().empty() && std::chrono::steady_clock::now() < giveUp) {
        }
        const auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        while (std::chrono::steady_clock::now() < killAt) {
            if (!check("while saving")) break;
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(progress[0]);
        check("after the kill");

        // A killed save cannot remove its temporary file; take it away so
        // that the next round starts clean.
        const std::set<std::string> left = temporaryFiles();
        killsWhileWriting += !left.empty();
        for (const std::string& name : left) folder.remove(name);
    }
    // Otherwise the rounds have not tested what they are for.
    EXPECT_GE(killsWhileWriting, 1);
}

// --- Site list files --------------------------------------------------------

using test::CatalogView;

const std::string kSite = "Site|home.htm|base/\r\nTop\r\n a=a.htm\r\n b=b.htm\r\n";

// The state of the controller that a failed site switch must leave alone.
std::string Snapshot(const ViewerController& controller) {
    std::string s = controller.CurrentSite().HomeURL + "|" + controller.CurrentSite().BaseURL + "|";
    for (NodeId n = controller.outline().first(); n != kNoNode; n = controller.outline().next(n)) {
        s += std::string(controller.outline().text(n)) + ";";
    }
    for (std::size_t i = 0; i < controller.Entries().size(); ++i) s += std::string(controller.Entries().item(i)) + ";";
    return s;
}

struct ChangedFileCase {
    const char* name;
    bool needsUnprivileged;
    std::function<void(const TempFolder&, const std::string& name)> change;
    bool refreshMayFail;  // false when the catalog has nothing left to read
    friend void PrintTo(const ChangedFileCase& c, std::ostream* os) { *os << c.name; }
};

class SiteListChangedTest : public ::testing::TestWithParam<ChangedFileCase> {};

// The catalog found the file and the site was shown; then the file changed.
// Choosing the site again must fail with the open error naming the file and
// leave the site shown as it was. Nothing may block.
TEST_P(SiteListChangedTest, FailsWithAClearErrorAndChangesNothing) {
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    folder.write("site.lst", kSite);
    const std::string path = folder / "site.lst";

    const std::string problem = RunInChild(
        [&]() -> std::string {
            CatalogView view;
            ViewerController controller(folder.path(), view);
            controller.UpdateSiteListClick(true);
            if (view.sites != std::vector<std::string>{"Site"}) return "the site was not listed";
            const std::string before = Snapshot(controller);
            if (controller.outline().size() != 3) return "the site was not loaded";

            GetParam().change(folder, "site.lst");
            if (GetParam().needsUnprivileged && !BecomeUnprivileged()) return kNoUnprivilegedUser;

            std::string problems;
            try {
                controller.SiteListSelect();
                problems += "choosing the site again did not fail; ";
            } catch (const EFOpenError& error) {
                if (error.quoted() != path) problems += "the open error names " + error.quoted() + "; ";
            }
            if (Snapshot(controller) != before) problems += "the failed switch changed the site shown; ";

            // A refresh either leaves the file out or fails with the read error.
            try {
                controller.UpdateSiteListClick(false);
                if (!view.sites.empty()) problems += "the catalog still lists it; ";
            } catch (const EInOutError&) {
                if (!GetParam().refreshMayFail) problems += "refreshing failed with nothing to read; ";
            }
            return problems;
        },
        10);
    if (problem == kNoUnprivilegedUser) GTEST_SKIP() << problem << ", so permissions cannot be tested";
    EXPECT_EQ(problem, "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SiteListChangedTest,
    ::testing::Values(
        ChangedFileCase{"Vanished", false, [](const auto& f, const auto& n) { f.remove(n); }, false},
        ChangedFileCase{"Unreadable", true,
                        [](const auto& f, const auto& n) { ::chmod((f / n).c_str(), 0); }, true},
        ChangedFileCase{"Folder", false,
                        [](const auto& f, const auto& n) {
                            f.remove(n);
                            f.makeFolder(n);
                        },
                        true},
        ChangedFileCase{"Fifo", false,
                        [](const auto& f, const auto& n) {
                            f.remove(n);
                            f.makeFifo(n);
                        },
                        true},
        ChangedFileCase{"FifoWithAWriter", false,
                        [](const auto& f, const auto& n) {
                            f.remove(n);
                            f.makeFifo(n);
                            // Holds the FIFO open for writing with data waiting,
                            // so that a reader would find something to read.
                            const int fd = ::open((f / n).c_str(), O_RDWR);
                            (void)!::write(fd, "Site|x|y\n", 9);
                        },
                        true},
        ChangedFileCase{"Socket", false,
                        [](const auto& f, const auto& n) {
                            f.remove(n);
                            f.makeSocket(n);
                        },
                        true},
        ChangedFileCase{"LinkToADevice", false,
                        [](const auto& f, const auto& n) {
                            f.remove(n);
                            f.makeSymlink(n, "/dev/zero");
                        },
                        true},
        ChangedFileCase{"DanglingLink", false,
                        [](const auto& f, const auto& n) {
                            f.remove(n);
                            f.makeSymlink(n, f / "nowhere");
                        },
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder for files of hundreds of megabytes: in memory when the system has
// a memory file system, so that making them does not wait for a disk.
class LargeFolder {
public:
    LargeFolder() {
        const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "morvex-large-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern + "/";
    }
    LargeFolder(const LargeFolder&) = delete;
    LargeFolder& operator=(const LargeFolder&) = delete;
    ~LargeFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Writes `repeat` copies of `chunk` between `head` and `tail`, without holding
// the whole file in memory.
std::string WriteLargeFile(const LargeFolder& folder, const std::string& name, const std::string& head,
                           const std::string& chunk, std::size_t repeat, const std::string& tail = {}) {
    const std::string path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    for (std::size_t i = 0; i < repeat; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string Megabytes(long long bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Under AddressSanitizer these take many times longer and their memory says
// nothing; the same code runs under it with small files and the fuzzers.
#define SKIP_WHERE_MEMORY_IS_NOT_MEASURABLE()                                       \
    if (!kMemoryIsMeasurable) GTEST_SKIP() << "memory is not measurable in this build"

TEST(SiteListLarge, FiveHundredMegabytesLoadHoldingTheFileOnce) {
    SKIP_WHERE_MEMORY_IS_NOT_MEASURABLE();
    LargeFolder folder;
    // Three levels, about a kilobyte a line: a chunk that starts and ends at
    // the top level, repeated.
    const std::string path1k(1000, 'p');
    std::string chunk = "Chapter\n";
    std::size_t chunkLines = 1;
    for (int group = 0; group < 10; ++group) {
        chunk += " Group\n";
        ++chunkLines;
        for (int entry = 0; entry < 100; ++entry) {
            chunk += "  entry" + std::to_string(group * 100 + entry) + "=" + path1k + "\n";
            ++chunkLines;
        }
    }
    const std::size_t repeat = ((500u << 20) + chunk.size() - 1) / chunk.size();
    const std::string path =
        WriteLargeFile(folder, "large.lst", "Large|index.html|https://example.org/\n", chunk, repeat);
    const long long fileBytes = static_cast<long long>(fs::file_size(path));
    const std::size_t nodes = chunkLines * repeat;

    // The file's bytes once, and a few dozen bytes for each line's range,
    // node and entry.
    const long long allowed = fileBytes + fileBytes / 8 + 64 * static_cast<long long>(nodes) + (64 << 20);
    const std::string problem = RunInChild(
        [&]() -> std::string {
            const long long before = PeakMemory();
            CatalogView view;
            ViewerController controller(folder.path(), view);
            controller.UpdateSiteListClick(true);
            const long long used = PeakMemory() - before;
            std::string problems;
            if (view.caption != "Large") problems += "caption " + view.caption + "; ";
            if (controller.outline().size() != nodes) problems += "not every line was loaded; ";
            if (controller.Entries().EntryPath("ENTRY999") != path1k) problems += "the lookup failed; ";
            if (used > allowed) {
                problems += "peak memory " + Megabytes(used) + " for a file of " + Megabytes(fileBytes) +
                            " (allowed " + Megabytes(allowed) + "); ";
            }
            return problems;
        },
        300, 4 * fileBytes);
    EXPECT_EQ(problem, "");
}

TEST(SiteListLarge, OneHundredMegabyteLineLoads) {
    SKIP_WHERE_MEMORY_IS_NOT_MEASURABLE();
    const std::string long100(100u << 20, 'p');
    const struct {
        const char* what;
        std::string head;  // before the long run of bytes
        std::string tail;
        std::size_t nodes;
    } cases[] = {
        {"a file of one line", "Long|", "|base/", 0},
        {"an entry line", "Long|home|base/\nTop\n name=", "\nafter\n", 3},
    };
    for (const auto& c : cases) {
        LargeFolder folder;
        const std::string path = WriteLargeFile(folder, "long.lst", c.head, long100, 1, c.tail);
        const long long fileBytes = static_cast<long long>(fs::file_size(path));
        // The file, and a few copies of the long field: the header and its
        // fields as the window keeps them, or the path handed out.
        const long long allowed = 5 * fileBytes + (64 << 20);
        const std::string problem = RunInChild(
            [&]() -> std::string {
                const long long before = PeakMemory();
                CatalogView view;
                ViewerController controller(folder.path(), view);
                controller.UpdateSiteListClick(true);
                std::string problems;
                if (view.caption != "Long") problems += "caption; ";
                if (controller.outline().size() != c.nodes) problems += "nodes; ";
                if (c.nodes == 0 && controller.CurrentSite().HomeURL != long100) problems += "home address; ";
                if (c.nodes > 0 && controller.Entries().EntryPath("NAME") != long100) problems += "path; ";
                const long long used = PeakMemory() - before;
                if (used > allowed) problems += "peak memory " + Megabytes(used) + "; ";
                return problems;
            },
            120, 8 * fileBytes);
        EXPECT_EQ(problem, "") << c.what;
    }
}

// A short text followed by a gigabyte of zeros (a sparse file): the NUL ends
// the text, so the zeros are never read and the site costs a few kilobytes
// for as long as it is shown, not a gigabyte.
TEST(SiteListLarge, TextBeforeAGigabyteOfZerosCostsOnlyTheText) {
    SKIP_WHERE_MEMORY_IS_NOT_MEASURABLE();
    LargeFolder folder;
    const std::string path = folder / "sparse.lst";
    std::ofstream(path, std::ios::binary) << "Sparse|home|base/\nTop\n a=a.htm\n";
    ASSERT_EQ(::truncate(path.c_str(), 1ll << 30), 0);
    const std::string problem = RunInChild(
        [&]() -> std::string {
            const long long before = ResidentMemory();
            CatalogView view;
            ViewerController controller(folder.path(), view);
            controller.UpdateSiteListClick(true);
            std::string problems;
            if (view.caption != "Sparse") problems += "caption " + view.caption + "; ";
            if (controller.Entries().EntryPath("a") != "a.htm") problems += "the entry is missing; ";
            const long long kept = ResidentMemory() - before;
            if (kept > (32 << 20)) problems += "the site keeps " + Megabytes(kept) + "; ";
            return problems;
        },
        60, 256 << 20);
    EXPECT_EQ(problem, "");
}

// Files of 4 GiB and more cannot be a site list: the catalog reports the file
// and leaves it out. A sparse file takes neither disk space nor time to make.
TEST(SiteListLarge, FourGigabytesOrMoreFailQuicklyWithoutBeingRead) {
    const struct {
        const char* what;
        std::string head;
    } cases[] = {
        {"a header, then zeros", "Huge|home|base/\nTop\n"},
        // The catalog reads the first line for the caption; here it never ends.
        {"zeros only", ""},
    };
    for (const auto& c : cases) {
        LargeFolder folder;
        const std::string path = folder / "huge.lst";
        std::ofstream(path, std::ios::binary) << c.head;
        ASSERT_EQ(::truncate(path.c_str(), 5ll << 30), 0);

        const std::string problem = RunInChild(
            [&]() -> std::string {
                CatalogView view;
                ViewerController controller(folder.path(), view);
                std::string problems;
                try {
                    controller.UpdateSiteListClick(true);
                    problems += "the site was loaded; ";
                } catch (const EStringListError&) {
                    // The catalog left it out, so there was no site to choose.
                }
                if (view.problems.size() != 1 || view.problems[0].path != path ||
                    view.problems[0].reason != "I/O error 27")
                    problems += "the file was not reported by its name; ";
                if (!controller.outline().empty()) problems += "an outline was built; ";
                return problems;
            },
            60, 256 << 20);
        EXPECT_EQ(problem, "") << c.what;
    }
}

}  // namespace
}  // namespace morvex
