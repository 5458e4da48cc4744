#include "ExIniFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Errors.h"
#include "TestFiles.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::readBytes;
using test::writeBytes;

// A folder of its own for each test, removed afterwards whatever the test did
// to its permissions.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "morvex-ini-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        // Children that run as another user must reach the files inside.
        fs::permissions(path_, fs::perms(0755));
    }
    ~TempFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
            if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms(0755), ignored);
        }
        fs::permissions(path_, fs::perms(0755), ignored);
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Runs `body` in a child process that is killed if it takes more than ten
// seconds, so that a call that blocks fails the test instead of hanging it.
// With `asUnprivileged`, a child of root first becomes "nobody": root may read
// and write any file, so permission failures can only be seen without it.
// Returns body's result, or -1 when the child did not end by itself.
int runInChild(const std::function<int()>& body, bool asUnprivileged) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        if (asUnprivileged && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(98);
        }
        int result = 97;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr std::int32_t kDefault = 7777;

// --- Settings path -------------------------------------------------------

TEST(SettingsPath, ReplacesOrAppendsTheExtensionOfTheFileName) {
    const struct {
        const char* program;
        const char* settings;
    } cases[] = {
        {"/opt/morvex/morvexviewer", "/opt/morvex/morvexviewer.ini"},
        {"/opt/morvex/MorvexViewer.exe", "/opt/morvex/MorvexViewer.ini"},
        {"/opt/viewer-1.2/morvexviewer", "/opt/viewer-1.2/morvexviewer.ini"},
        {"/opt/a/viewer.tar.gz", "/opt/a/viewer.tar.ini"},
        {"/opt/a/viewer.", "/opt/a/viewer.ini"},
        {"morvexviewer", "morvexviewer.ini"},
        {"morvexviewer.bin", "morvexviewer.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsPathFor(c.program), c.settings) << c.program;
}

// --- Integer rule ----------------------------------------------------------

TEST(IniReadInt, AcceptsExactlyTheIntegerForms) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;  // nullopt: not an integer
    } cases[] = {
        {"0", 0},
        {"010", 10},
        {"-0", 0},
        {"+5", 5},
        {"-5", -5},
        {"   42", 42},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"000000000000000000002147483647", INT32_MAX},
        {"$64", 100},
        {"x64", 100},
        {"X64", 100},
        {"0x64", 100},
        {"0X64", 100},
        {"  $64", 100},
        {"$fF", 255},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$0000000000FFFFFFFF", -1},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t42", std::nullopt},
        {"42 ", std::nullopt},
        {"12px", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"-$64", std::nullopt},
        {"+0x64", std::nullopt},
        {"-0x64", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$6G", std::nullopt},
        {"+", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"1e3", std::nullopt},
        {"1,5", std::nullopt},
    };
    TempFolder folder;
    TMemIniFile ini(folder / "none.ini");
    for (const auto& c : cases) {
        ini.WriteValue("General", "StripPos", c.text);
        EXPECT_EQ(ini.ReadInt("General", "StripPos", kDefault), c.value.value_or(kDefault))
            << "\"" << c.text << "\"";
    }
}

TEST(IniWriteInt, WritesPlainDecimalThatReadsBack) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {-250, "-250"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    TempFolder folder;
    TMemIniFile ini(folder / "none.ini");
    for (const auto& c : cases) {
        ini.WriteInt("General", "StripPos", c.value);
        EXPECT_EQ(ini.ReadValue("General", "StripPos", "?"), c.text);
        EXPECT_EQ(ini.ReadInt("General", "StripPos", kDefault), c.value);
    }
}

// --- Loading -------------------------------------------------------------

TEST(IniLoading, NormalisesTheText) {
    const struct {
        const char* what;
        std::string file;
        std::string text;  // as it would be written back
    } cases[] = {
        {"empty file", "", ""},
        {"only line ends", "\r\n\n\r", ""},
        {"CR LF", "[General]\r\nWindowSize=1,2,3,4\r\n", "[General]\r\nWindowSize=1,2,3,4\r\n\r\n"},
        {"LF, lone CR, no end on the last line", "[A]\nx=1\ry=2\r\n\r\nz=3",
         "[A]\r\nx=1\r\ny=2\r\nz=3\r\n\r\n"},
        {"trimmed header and entry", "  [ general ]\t\r\n\t windowsize = 1,2,3,4 \r\n",
         "[general]\r\nwindowsize=1,2,3,4\r\n\r\n"},
        {"control bytes trimmed, high bytes kept", "\x01[A]\x1f\r\n\xa0k=v\xa0\x7f\r\n",
         "[A]\r\n\xa0k=v\xa0\x7f\r\n\r\n"},
        {"comments and blank lines dropped", "; head\r\n[A]\r\n\r\n;x=1\r\n  ; y\r\nplain line\r\n   \r\n",
         "[A]\r\nplain line\r\n\r\n"},
        {"lines before the first header dropped", "orphan=1\r\nalso\r\n[A]\r\nk=v", "[A]\r\nk=v\r\n\r\n"},
        {"sections never merged", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2",
         "[A]\r\nk=1\r\n\r\n[B]\r\n\r\n[a]\r\nk=2\r\n\r\n"},
        {"only the first = splits", "[A]\r\nk = a = b\r\n=v\r\nk=\r\n", "[A]\r\nk=a = b\r\n=v\r\nk=\r\n\r\n"},
        {"NUL inside a line is kept", "[A]\r\nbin=ab\0cd\r\n[B]\r\nk=v"s,
         "[A]\r\nbin=ab\0cd\r\n\r\n[B]\r\nk=v\r\n\r\n"s},
        {"NUL at the ends of a line is trimmed like any control byte", "[A]\r\nk=1\0\r\n\0[B]\r\n"s,
         "[A]\r\nk=1\r\n\r\n[B]\r\n\r\n"},
        {"NUL in a header and a name", "[A\0B]\r\nk\0x\0=v\0w\r\n"s, "[A\0B]\r\nk\0x=v\0w\r\n\r\n"s},
        {"not quite headers", "[]\r\n[B\r\nB]\r\n[ [C] ]", "[]\r\n[B\r\nB]\r\n\r\n[[C]]\r\n\r\n"},
        {"byte-order mark hides the first header", "\xef\xbb\xbf[General]\r\nStripPos=5\r\n[B]\r\nk=v",
         "[B]\r\nk=v\r\n\r\n"},
    };
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    for (const auto& c : cases) {
        writeBytes(path, c.file);
        EXPECT_EQ(TMemIniFile(path).Text(), c.text) << c.what;
    }
}

TEST(IniLoading, FindsNamesWithoutRegardToCaseAndTakesTheLast) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    writeBytes(path,
               "[General]\r\nStripPos=1\r\nWindowSize=9\r\n"
               "[ general ]\r\nstripPos=2\r\nSTRIPPOS = 3\r\nNote without equals\r\n"
               "[Other]\r\nStripPos=9\r\nkey with blanks=x\r\n"
               "\xef\xbb\xbf[Hidden]\r\n");
    const TMemIniFile ini(path);
    const struct {
        const char* section;
        const char* name;
        const char* value;
    } cases[] = {
        {"General", "StripPos", "3"},
        {"GENERAL", "strippos", "3"},
        {"General", "WindowSize", "?"},  // only in the first "General"
        {"other", "STRIPPOS", "9"},
        {"Other", "KEY WITH BLANKS", "x"},
        {"Other", "keywithblanks", "?"},
        {"General", "Note without equals", "?"},
        {"General", "Strip", "?"},
        {"Gen", "StripPos", "?"},
        {"Hidden", "StripPos", "?"},
        {"Missing", "StripPos", "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadValue(c.section, c.name, "?"), c.value) << c.section << "/" << c.name;
    }
}

TEST(IniLoading, AnythingButARegularFileGivesNoSections) {
    TempFolder folder;
    writeBytes(folder / "plain", "[General]\r\nStripPos=5\r\n");
    fs::create_directory(folder / "folder.ini");
    fs::create_symlink(folder / "nowhere.ini", folder / "dangling.ini");
    const std::string cases[] = {
        folder / "missing.ini",
        folder / "folder.ini",
        folder / "plain/settings.ini",  // below a file
        folder / "dangling.ini",
        "/dev/null",
        "",
    };
    for (const std::string& path : cases) {
        const TMemIniFile ini(path);
        EXPECT_EQ(ini.Text(), "") << path;
        EXPECT_EQ(ini.ReadInt("General", "StripPos", kDefault), kDefault) << path;
    }
}

TEST(IniLoading, AFifoIsNotWaitedFor) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    // Opening a FIFO for reading waits for a writer; the child would be killed.
    EXPECT_EQ(runInChild([&] { return TMemIniFile(path).Text().empty() ? 0 : 1; }, false), 0);
}

// Returns 0 when loading `path` throws EFOpenError naming it.
int expectOpenError(const std::string& path) {
    try {
        TMemIniFile ini(path);
        return 1;
    } catch (const EFOpenError& e) {
        return e.quoted() == path && std::string(e.what()) == "ファイル " + path + " は開けません" ? 0 : 2;
    }
}

TEST(IniLoading, AFileThatCannotBeReadFailsWithItsPath) {
    TempFolder folder;
    const std::string unreadable = folder / "settings.ini";
    writeBytes(unreadable, "[General]\r\nStripPos=5\r\n");
    fs::permissions(unreadable, fs::perms::none);
    // Cannot be opened; and opens but fails to read (unmapped memory).
    EXPECT_EQ(runInChild([&] { return expectOpenError(unreadable); }, true), 0);
    EXPECT_EQ(expectOpenError("/proc/self/mem"), 0);
}

// --- Writing in memory -----------------------------------------------------

TEST(IniWriteValue, ReplacesTheLastEntryOfTheLastSectionInPlace) {
    const std::string file =
        "[General]\r\nWindowSize=0\r\n"
        "[general]\r\nwindowsize = 1,2,3,4\r\nb=2\r\nWINDOWSIZE=5\r\nlone line\r\n"
        "[Z]\r\nk=v\r\n";
    const struct {
        const char* section;
        const char* name;
        const char* value;
        std::string text;
    } cases[] = {
        {"General", "WindowSize", "9",
         "[General]\r\nWindowSize=0\r\n\r\n"
         "[general]\r\nwindowsize=1,2,3,4\r\nb=2\r\nWindowSize=9\r\nlone line\r\n\r\n"
         "[Z]\r\nk=v\r\n\r\n"},
        {"GENERAL", "StripPos", "150",
         "[General]\r\nWindowSize=0\r\n\r\n"
         "[general]\r\nwindowsize=1,2,3,4\r\nb=2\r\nWINDOWSIZE=5\r\nlone line\r\nStripPos=150\r\n\r\n"
         "[Z]\r\nk=v\r\n\r\n"},
        {"z", "K", "",
         "[General]\r\nWindowSize=0\r\n\r\n"
         "[general]\r\nwindowsize=1,2,3,4\r\nb=2\r\nWINDOWSIZE=5\r\nlone line\r\n\r\n"
         "[Z]\r\nK=\r\n\r\n"},
        {"Fresh Section", "lone line", "x",
         "[General]\r\nWindowSize=0\r\n\r\n"
         "[general]\r\nwindowsize=1,2,3,4\r\nb=2\r\nWINDOWSIZE=5\r\nlone line\r\n\r\n"
         "[Z]\r\nk=v\r\n\r\n"
         "[Fresh Section]\r\nlone line=x\r\n\r\n"},
    };
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    writeBytes(path, file);
    for (const auto& c : cases) {
        TMemIniFile ini(path);
        ini.WriteValue(c.section, c.name, c.value);
        EXPECT_EQ(ini.Text(), c.text) << c.section << "/" << c.name;
        EXPECT_EQ(ini.ReadValue(c.section, c.name, "?"), c.value);
    }
}

// --- Rectangles ------------------------------------------------------------

TEST(IniReadRect, TakesTopLeftBottomRightPieceByPiece) {
    const Rect d{11, 22, 33, 44};  // left, top, right, bottom
    const struct {
        const char* value;  // nullptr: no entry
        Rect rect;
    } cases[] = {
        {nullptr, d},
        {"", d},
        {"50,100,650,900", {100, 50, 900, 650}},
        {"-1,-2,-3,-4", {-2, -1, -4, -3}},
        {"$32,x64,0x28A,0X384", {100, 50, 900, 650}},
        {"50, 100,  650, 900", {100, 50, 900, 650}},
        {"50 ,100,650,900", {100, d.top, 900, 650}},
        {"50,100,650,900 ", {100, 50, d.right, 650}},
        {"1,2,3", {2, 1, 3, d.bottom}},           // the rest after the last comma is the right edge
        {"1,2", {d.left, 1, 2, d.bottom}},        // second and third pieces missing
        {"7", {d.left, d.top, 7, d.bottom}},      // the whole text is the right edge
        {"1,2,3,4,5", {2, 1, d.right, 3}},         // "4,5" is no integer
        {"50,,650,900", {d.left, 50, 900, 650}},
        {",,,", d},
        {" , , , ", d},
        {"a,b,c,d", d},
        {"1,2,3,", {2, 1, d.right, 3}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        TMemIniFileEx ini(folder / "none.ini");
        if (c.value != nullptr) ini.WriteValue("General", "WindowSize", c.value);
        EXPECT_EQ(ini.ReadRect("General", "WindowSize", d), c.rect) << (c.value ? c.value : "(none)");
    }
}

TEST(IniWriteRect, StoresTopLeftBottomRightAndReadsBack) {
    const struct {
        Rect rect;
        const char* text;
    } cases[] = {
        {{100, 50, 900, 650}, "50,100,650,900"},
        {{-8, -8, 1928, 1088}, "-8,-8,1088,1928"},
        {{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}, "2147483647,-2147483648,-2147483648,2147483647"},
        {{0, 0, 0, 0}, "0,0,0,0"},
    };
    TempFolder folder;
    TMemIniFileEx ini(folder / "none.ini");
    for (const auto& c : cases) {
        ini.WriteRect("General", "WindowSize", c.rect);
        EXPECT_EQ(ini.ReadValue("General", "WindowSize", "?"), c.text);
        EXPECT_EQ(ini.ReadRect("General", "WindowSize", Rect{1, 2, 3, 4}), c.rect) << c.text;
    }
}

TEST(TMemIniFileEx, FormsWithoutSectionUseTheCurrentSection) {
    TempFolder folder;
    TMemIniFileEx ini(folder / "none.ini");
    EXPECT_EQ(ini.CurrentSection, "");
    ini.CurrentSection = "Window";
    ini.WriteRect("WindowSize", Rect{100, 50, 900, 650});
    ini.WriteInt("StripPos", 200);
    EXPECT_EQ(ini.Text(), "[Window]\r\nWindowSize=50,100,650,900\r\nStripPos=200\r\n\r\n");
    EXPECT_EQ(ini.ReadRect("WindowSize", Rect{}), (Rect{100, 50, 900, 650}));
    EXPECT_EQ(ini.ReadInt("StripPos", kDefault), 200);
    ini.CurrentSection = "General";
    EXPECT_EQ(ini.ReadRect("WindowSize", Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(ini.ReadInt("StripPos", kDefault), kDefault);
}

// --- Saving ----------------------------------------------------------------

TEST(IniSaveFile, WritesTheTextThatLoadsBackUnchanged) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    writeBytes(path, "; old\n[ Other ]\nlone\nk = v\n[general]\nwindowsize = 1,2,3,4\n");
    {
        TMemIniFileEx ini(path);
        ini.CurrentSection = "General";
        ini.WriteRect("WindowSize", Rect{100, 50, 900, 650});
        ini.WriteInt("StripPos", 200);
        ASSERT_TRUE(ini.SaveFile());
    }
    const std::string expected =
        "[Other]\r\nlone\r\nk=v\r\n\r\n[general]\r\nWindowSize=50,100,650,900\r\nStripPos=200\r\n\r\n";
    EXPECT_EQ(readBytes(path), expected);
    EXPECT_EQ(TMemIniFile(path).Text(), expected);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

TEST(IniSaveFile, NoSectionsGiveAnEmptyFile) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    writeBytes(path, "; only a comment\r\n");
    ASSERT_TRUE(TMemIniFile(path).SaveFile());
    EXPECT_EQ(readBytes(path), "");
}

TEST(IniSaveFile, KeepsThePermissionBitsOfTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    for (const unsigned mode : {0600u, 0640u, 0604u, 0666u}) {
        writeBytes(path, "[A]\r\n");
        ::chmod(path.c_str(), mode);
        TMemIniFile ini(path);
        ini.WriteInt("A", "k", 1);
        ASSERT_TRUE(ini.SaveFile());
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
    }
}

TEST(IniSaveFile, ANewFileGetsTheModeOfAnyNewFile) {
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    const mode_t previous = ::umask(027);
    TMemIniFile ini(path);
    ini.WriteInt("A", "k", 1);
    const bool saved = ini.SaveFile();
    ::umask(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ(modeOf(path), 0640u);
}

TEST(IniSaveFile, WritesThroughASymbolicLink) {
    TempFolder folder;
    fs::create_directory(folder / "real");
    writeBytes(folder / "real/settings.ini", "[A]\r\nk=0\r\n");
    fs::create_symlink(folder / "real/settings.ini", folder / "link.ini");
    TMemIniFile ini(folder / "link.ini");
    ini.WriteInt("A", "k", 1);
    ASSERT_TRUE(ini.SaveFile());
    EXPECT_TRUE(fs::is_symlink(folder / "link.ini"));
    EXPECT_EQ(readBytes(folder / "real/settings.ini"), "[A]\r\nk=1\r\n\r\n");
    EXPECT_EQ(namesIn(folder.path() / "real"), std::set<std::string>{"settings.ini"});
}

constexpr const char* kOldText = "; kept as it was\r\n[General]\r\nStripPos=5\r\n";

TEST(IniSaveFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    int calls = 0;
    const struct {
        const char* what;
        WriteFunction write;
    } cases[] = {
        {"fails at once", [&](int, const void*, std::size_t) -> ssize_t {
             ++calls;
             errno = ENOSPC;
             return -1;
         }},
        {"fails in the middle", [&](int fd, const void* data, std::size_t size) -> ssize_t {
             // Half of the text reaches the temporary file, then the disk is full.
             if (++calls == 1) return ::write(fd, data, size / 2);
             errno = ENOSPC;
             return -1;
         }},
        {"takes nothing", [&](int, const void*, std::size_t) -> ssize_t {
             ++calls;
             return 0;
         }},
        {"throws", [&](int, const void*, std::size_t) -> ssize_t {
             ++calls;
             throw std::runtime_error("write");
         }},
    };
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    for (const auto& c : cases) {
        writeBytes(path, kOldText);
        calls = 0;
        TMemIniFileEx ini(path);
        ini.WriteRect("General", "WindowSize", Rect{1, 2, 3, 4});
        ini.SetWriteFunction(c.write);
        EXPECT_FALSE(ini.SaveFile()) << c.what;
        EXPECT_GT(calls, 0) << c.what;
        EXPECT_EQ(readBytes(path), kOldText) << c.what;
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"}) << c.what;
    }
}

TEST(IniSaveFile, ReadOnlyFileOrFolderIsLeftAsItWas) {
    const struct {
        const char* what;
        unsigned folderMode;
        unsigned fileMode;
    } cases[] = {
        {"read-only folder", 0555, 0644},
        {"read-only file in a writable folder", 0777, 0444},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        fs::create_directory(folder / "settings");
        const std::string path = folder / "settings/settings.ini";
        writeBytes(path, kOldText);
        ::chmod(path.c_str(), c.fileMode);
        ::chmod((folder / "settings").c_str(), c.folderMode);
        const int result = runInChild(
            [&] {
                TMemIniFile ini(path);
                ini.WriteInt("General", "StripPos", 6);
                return ini.SaveFile() ? 1 : 0;
            },
            true);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(readBytes(path), kOldText) << c.what;
        EXPECT_EQ(modeOf(path), c.fileMode) << c.what;
        EXPECT_EQ(namesIn(folder.path() / "settings"), std::set<std::string>{"settings.ini"}) << c.what;
    }
}

TEST(IniSaveFile, APathThatCannotHoldTheFileFailsWithoutChangingIt) {
    TempFolder folder;
    fs::create_directory(folder / "folder.ini");
    writeBytes(folder / "folder.ini/inside", "x");
    ASSERT_EQ(::mkfifo((folder / "fifo.ini").c_str(), 0644), 0);
    const std::string cases[] = {
        folder / "folder.ini",
        folder / "fifo.ini",
        folder / "missing/settings.ini",
    };
    for (const std::string& path : cases) {
        const int result = runInChild(
            [&] {
                TMemIniFile ini(path);
                ini.WriteInt("General", "StripPos", 6);
                return ini.SaveFile() ? 1 : 0;
            },
            false);
        EXPECT_EQ(result, 0) << path;
    }
    EXPECT_TRUE(fs::is_directory(folder / "folder.ini"));
    EXPECT_EQ(namesIn(folder / "folder.ini"), std::set<std::string>{"inside"});
    EXPECT_TRUE(fs::is_fifo(folder / "fifo.ini"));
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"fifo.ini", "folder.ini"}));
}

}  // namespace
}  // namespace morvex
