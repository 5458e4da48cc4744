// A save replaces the settings file with a new one; the file must stay the
// same file for everyone who uses it: its owner, group and mode, the symbolic
// links that lead to it and the hard links that share it. Temporary files
// that a killed save could not remove go with the next save.

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "Errors.h"
#include "ExIniFiles.h"
#include "TestFiles.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempFolder;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr const char* kOldText = "[Other]\r\nkept=yes\r\n\r\n[General]\r\nStripPos=5\r\n\r\n";
constexpr const char* kNewText = "[Other]\r\nkept=yes\r\n\r\n[General]\r\nStripPos=6\r\n\r\n";

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct stat statusOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// Loads `path`, sets StripPos=6 and saves; throws what the save throws.
void saveNewValue(const std::string& path) {
    TMemIniFile ini(path);
    ini.WriteInt("General", "StripPos", 6);
    ini.Save();
}

// The reason the save of `path` gives, or "" when it saves.
std::string saveFailure(const std::string& path) {
    try {
        saveNewValue(path);
        return {};
    } catch (const EFileWriteError& error) {
        return error.reason().empty() ? "(no reason)" : error.reason();
    }
}

// Saves in a child that runs as "nobody" and returns its result: 0 for a
// save that went through, 1 for one that failed, 2 for a file that could not
// be read, 98 when the child cannot become nobody, -1 when it did not end by
// itself.
int saveAsNobody(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(98);
        try {
            ::_exit(saveFailure(path).empty() ? 0 : 1);
        } catch (...) {
            ::_exit(2);  // never back into the test runner
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A save that stops halfway through writing its temporary file and waits to
// be killed, as a save does when the session ends under it. Returns once the
// temporary file exists.
pid_t startStalledSave(const std::string& path) {
    int halfway[2];
    if (::pipe(halfway) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(halfway[0]);
        ::alarm(30);
        try {
            TMemIniFile ini(path);
            ini.WriteInt("General", "StripPos", 7);
            ini.SetWriteFunction([&](int fd, const void* data, std::size_t size) -> ssize_t {
                (void)!::write(fd, data, size / 2);
                (void)!::write(halfway[1], "w", 1);
                for (;;) ::pause();
            });
            ini.SaveFile();
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(halfway[1]);
    char signal = 0;
    const bool reached = ::read(halfway[0], &signal, 1) == 1;
    ::close(halfway[0]);
    return reached ? pid : -1;
}

void killAndWait(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// --- Owner, group and mode -------------------------------------------------

TEST(SettingsIdentity, RootSavingAUsersFileLeavesItTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempFolder folder;
    const std::string path = folder.write("settings.ini", kOldText);
    ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    EXPECT_EQ(saveFailure(path), "");
    EXPECT_EQ(readBytes(path), kNewText);
    const struct stat after = statusOf(path);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNogroup);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // The user's own saves still go through afterwards.
    test::writeBytes(path, kOldText);
    EXPECT_EQ(saveAsNobody(path), 0);
    EXPECT_EQ(readBytes(path), kNewText);
}

TEST(SettingsIdentity, AnotherUsersFileIsNotTakenOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    TempFolder folder;
    // Anyone may write the file and replace it in the folder, but a new file
    // would be nobody's, not root's: the save must refuse.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string path = folder.write("settings.ini", kOldText);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

    const int result = saveAsNobody(path);
    if (result == 98) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(readBytes(path), kOldText);
    EXPECT_EQ(statusOf(path).st_uid, 0u);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

// --- Symbolic links ----------------------------------------------------------

TEST(SettingsIdentity, ALinkIsWrittenThroughEvenWhenItsTargetIsMissing) {
    const std::string fresh = "[General]\r\nStripPos=6\r\n\r\n";
    const struct {
        const char* what;
        std::function<std::string(const TempFolder&)> make;  // returns the settings path
        std::string text;                                    // of real/settings.ini afterwards
    } cases[] = {
        {"dangling, absolute",
         [](const TempFolder& f) { return f.makeSymlink("link.ini", f / "real/settings.ini"); }, fresh},
        {"dangling, relative", [](const TempFolder& f) { return f.makeSymlink("link.ini", "real/settings.ini"); },
         fresh},
        {"a chain of relative links to a missing file",
         [](const TempFolder& f) {
             f.makeSymlink("real/middle.ini", "settings.ini");
             return f.makeSymlink("link.ini", "real/middle.ini");
         },
         fresh},
        {"a chain to an existing file",
         [](const TempFolder& f) {
             f.write("real/settings.ini", kOldText);
             f.makeSymlink("real/middle.ini", "./settings.ini");
             return f.makeSymlink("link.ini", f / "real/middle.ini");
         },
         kNewText},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.makeFolder("real");
        const std::string path = c.make(folder);
        EXPECT_EQ(saveFailure(path), "") << c.what;
        EXPECT_TRUE(fs::is_symlink(path)) << c.what;
        EXPECT_EQ(readBytes(folder / "real/settings.ini"), c.text) << c.what;
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"link.ini", "real"})) << c.what;
    }
}

TEST(SettingsIdentity, ALinkThatLeadsNowhereFailsAndStays) {
    TempFolder folder;
    folder.makeSymlink("loop.ini", "other.ini");
    folder.makeSymlink("other.ini", "loop.ini");
    folder.makeFolder("folder");
    folder.makeSymlink("to-folder.ini", "folder");
    for (const char* name : {"loop.ini", "to-folder.ini"}) {
        EXPECT_NE(saveFailure(folder / name), "") << name;
        EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
    }
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"folder", "loop.ini", "other.ini", "to-folder.ini"}));
    EXPECT_TRUE(fs::is_empty(folder / "folder"));
}

// --- Hard links ---------------------------------------------------------------

TEST(SettingsIdentity, AHardLinkedFileIsNotSplitAndTheSaveSaysWhy) {
    TempFolder folder;
    const std::string path = folder.write("settings.ini", kOldText);
    const std::string other = folder / "shared.ini";
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);

    const std::string reason = saveFailure(path);
    EXPECT_NE(reason.find("ハードリンク"), std::string::npos) << reason;
    EXPECT_EQ(readBytes(path), kOldText);
    EXPECT_EQ(statusOf(path).st_ino, statusOf(other).st_ino);
    EXPECT_EQ(statusOf(path).st_nlink, 2u);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"settings.ini", "shared.ini"}));
}

// --- Temporary files of killed saves -----------------------------------------

TEST(SettingsIdentity, TheNextSaveRemovesWhatKilledSavesLeft) {
    TempFolder folder;
    const std::string path = folder.write("settings.ini", kOldText);
    // Two at once: each save removes what dead ones left.
    const pid_t first = startStalledSave(path);
    const pid_t second = startStalledSave(path);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    killAndWait(first);
    killAndWait(second);
    // Files that only look alike stay.
    const std::set<std::string> unrelated = {".settings.ini.tmp-notes", ".settings.ini.tmp-1-x", "settings.ini.bak",
                                             ".other.ini.tmp-1-2"};
    for (const std::string& name : unrelated) folder.write(name, "mine");
    ASSERT_EQ(namesIn(folder.path()).size(), 1 + 2 + unrelated.size());

    EXPECT_EQ(saveFailure(path), "");
    std::set<std::string> expected = unrelated;
    expected.insert("settings.ini");
    EXPECT_EQ(namesIn(folder.path()), expected);
    EXPECT_EQ(readBytes(path), kNewText);
}

TEST(SettingsIdentity, ASaveStillRunningKeepsItsTemporaryFile) {
    TempFolder folder;
    const std::string path = folder.write("settings.ini", kOldText);
    const pid_t pid = startStalledSave(path);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(saveFailure(path), "");
    EXPECT_EQ(namesIn(folder.path()).size(), 2u) << "the running save's file was taken away";
    killAndWait(pid);
    EXPECT_EQ(saveFailure(path), "");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

}  // namespace
}  // namespace morvex
