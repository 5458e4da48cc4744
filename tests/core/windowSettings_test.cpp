/*
 * Checks how a window's rectangle and left pane width travel between a window and the [General]
 * section of an INI file. The window is a fake that holds the two values and counts calls to its
 * setters, so a test can see what a restore applied and that a save applied nothing. Restore tests
 * write a file, restore, then look at the window or the file; save tests fill the window, save and
 * compare the file's exact bytes. Where table cases share one path in a temporary folder, a case
 * must either reset the file or build on what the case before it left.
 */
#include "WindowSettings.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Errors.h"
#include "TestFiles.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// The window as designed: at 10,20, 800 by 600, with a pane of 150.
constexpr Rect kDesigned{10, 20, 810, 620};
constexpr std::int32_t kDesignedPane = 150;

class FakeWindow : public WindowGeometry {
public:
    Rect rect = kDesigned;
    std::int32_t pane = kDesignedPane;
    // Counts setter calls, not differences: setting a value to what it already was still counts.
    // Zero therefore proves that no setter ran.
    int changes = 0;
    // Models a pane that the window narrows when the window gets narrower
    // than the pane.
    bool paneFollowsWindow = false;

    Rect outerRect() const override { return rect; }
    void setOuterRect(const Rect& r) override {
        rect = r;
        ++changes;
        // The pane shrinks inside the rectangle's setter, so a caller that read the pane before
        // the call holds a stale width.
        if (paneFollowsWindow && pane > r.right - r.left) pane = r.right - r.left;
    }
    std::int32_t leftPaneWidth() const override { return pane; }
    void setLeftPaneWidth(std::int32_t width) override {
        pane = width;
        ++changes;
    }
};

// WindowSize lists top, left, bottom, right while Rect is built as left, top, right, bottom, so
// 50,100,650,900 becomes {100, 50, 900, 650}. Top, left and bottom take a piece that ends in a
// comma, and right takes what remains: 1,2,3 sets top 1, left 2 and right 3, while 1,2,3,4,5
// leaves right as it was, because 4,5 is no number. An edge without a valid number keeps the
// window's value and does not spoil the others.
TEST(WindowSettingsRestore, AppliesWhatTheFileHoldsEdgeByEdge) {
    const Rect d = kDesigned;
    // Strings with a NUL need the s suffix, since a plain literal would end at its first NUL when
    // it becomes a std::string. The blank in the pane value after the NUL keeps the zeros out of
    // the octal escape. Of two General sections the later answers alone: the first one's
    // WindowSize is ignored although the second has none.
    const struct {
        const char* what;
        std::optional<std::string> file;  // nullopt: no settings file
        Rect rect;
        std::int32_t pane;
    } cases[] = {
        {"no file", std::nullopt, d, kDesignedPane},
        {"empty file", "", d, kDesignedPane},
        {"both values", "[General]\r\nWindowSize=50,100,650,900\r\nStripPos=200\r\n", {100, 50, 900, 650}, 200},
        {"header and names in other case, blanks, LF", "[ general ]\nwindowsize = 1,2,3,4\nstrippos = $64\n",
         {2, 1, 4, 3}, 100},
        {"hexadecimal and signs", "[General]\r\nWindowSize=-8,x10,+1088,0X788\r\nStripPos=-0\r\n",
         {16, -8, 1928, 1088}, 0},
        {"three numbers", "[General]\r\nWindowSize=1,2,3\r\n", {2, 1, 3, d.bottom}, kDesignedPane},
        {"two numbers", "[General]\r\nWindowSize=1,2\r\n", {d.left, 1, 2, d.bottom}, kDesignedPane},
        {"one number", "[General]\r\nWindowSize=7\r\n", {d.left, d.top, 7, d.bottom}, kDesignedPane},
        {"five numbers", "[General]\r\nWindowSize=1,2,3,4,5\r\n", {2, 1, d.right, 3}, kDesignedPane},
        {"empty piece", "[General]\r\nWindowSize=50,,650,900\r\n", {d.left, 50, 900, 650}, kDesignedPane},
        {"blank pieces", "[General]\r\nWindowSize= , ,650, \r\n", {d.left, d.top, d.right, 650}, kDesignedPane},
        {"blank before a comma", "[General]\r\nWindowSize=50 ,100,650,900\r\n", {100, d.top, 900, 650},
         kDesignedPane},
        {"pane with a trailing letter", "[General]\r\nStripPos=200px\r\n", d, kDesignedPane},
        {"two General sections", "[General]\r\nWindowSize=1,1,1,1\r\nStripPos=1\r\n[GENERAL]\r\nStripPos=2\r\n",
         d, 2},
        {"commented out", "[General]\r\n;WindowSize=1,2,3,4\r\n; StripPos=1\r\n", d, kDesignedPane},
        {"another section", "[Other]\r\nWindowSize=1,2,3,4\r\nStripPos=1\r\n", d, kDesignedPane},
        {"byte-order mark", "\xef\xbb\xbf[General]\r\nWindowSize=1,2,3,4\r\nStripPos=1\r\n", d, kDesignedPane},
        {"no check of the values", "[General]\r\nWindowSize=0,100,0,50\r\nStripPos=-5\r\n", {100, 0, 50, 0}, -5},
        {"NUL inside values", "[General]\r\nWindowSize=50,100\0,650,900\r\nStripPos=2\0 00\r\n"s,
         {d.left, 50, 900, 650}, kDesignedPane},
        {"NUL at the end of a value", "[General]\r\nStripPos=200\0\r\n"s, d, 200},
        {"values after a NUL", "[Other]\r\nx=\0\r\n[General]\r\nStripPos=200\r\n"s, d, 200},
    };
    TempFolder folder;
    const std::string path = folder / "morvexviewer.ini";
    for (const auto& c : cases) {
        // Clears what the previous case left, so that the case without a file really has none.
        // Removing a path that does not exist is no error.
        fs::remove(path);
        if (c.file) writeBytes(path, *c.file);
        FakeWindow window;
        RestoreWindowSettings(window, path);
        EXPECT_EQ(window.rect, c.rect) << c.what;
        EXPECT_EQ(window.pane, c.pane) << c.what;
        // A restore must not create the file either: a missing file stays missing.
        EXPECT_EQ(fs::exists(path), c.file.has_value()) << c.what << ": the restore wrote a file";
    }
}

TEST(WindowSettingsRestore, LeavesTheFileUntouched) {
    TempFolder folder;
    const std::string path = folder / "morvexviewer.ini";
    // Comment, indentation, blanks and bare LF are all things a save would normalise, so a restore
    // that wrote the file back would show here.
    const std::string file = "; mine\n[ general ]\n  WindowSize = 1,2,3,4\n";
    writeBytes(path, file);
    FakeWindow window;
    RestoreWindowSettings(window, path);
    EXPECT_EQ(readBytes(path), file);
}

TEST(WindowSettingsRestore, PaneDefaultsToItsWidthAfterTheRectangleIsApplied) {
    TempFolder folder;
    const std::string path = folder / "morvexviewer.ini";
    writeBytes(path, "[General]\r\nWindowSize=0,0,100,120\r\n");
    FakeWindow window;
    // Width 120 is less than the designed pane of 150, so applying the rectangle narrows the pane
    // to 120. StripPos is absent, and its default has to be read after that step; read before it,
    // the default would put 150 back.
    window.paneFollowsWindow = true;
    RestoreWindowSettings(window, path);
    EXPECT_EQ(window.pane, 120);
}

TEST(WindowSettingsRestore, AnUnreadableFileFailsBeforeTheWindowChanges) {
    // Exists and opens as a regular file, but every read fails.
    const std::string path = "/proc/self/mem";
    FakeWindow window;
    EXPECT_THROW(RestoreWindowSettings(window, path), EFOpenError);
    // The file has to be read in full before the first setter runs, or a failure could leave the
    // window half restored.
    EXPECT_EQ(window.changes, 0);
}

TEST(WindowSettingsSave, WritesBothValuesAndKeepsTheRestNormalised) {
    // Values the file lacks are appended in this order, WindowSize first; values it already holds
    // are replaced where they stand. A section is written with one blank line after it, which is
    // the extra line end in the expected texts. With two General sections the later one is
    // updated, the same one a restore reads.
    const std::string saved = "WindowSize=50,100,650,900\r\nStripPos=200\r\n";
    const struct {
        const char* what;
        std::optional<std::string> file;  // nullopt: no settings file
        std::string text;
    } cases[] = {
        {"no file: four lines", std::nullopt, "[General]\r\n" + saved + "\r\n"},
        {"empty file", "", "[General]\r\n" + saved + "\r\n"},
        {"values replaced in place", "[General]\r\nStripPos=1\r\nWindowSize=1,2,3,4\r\nMine=yes\r\n",
         "[General]\r\nStripPos=200\r\nWindowSize=50,100,650,900\r\nMine=yes\r\n\r\n"},
        {"header and names in other case", "[ general ]\r\nwindowsize = 1,2,3,4\r\n",
         "[general]\r\n" + saved + "\r\n"},
        {"two General sections", "[General]\r\nStripPos=1\r\n[general]\r\nStripPos=2\r\n",
         "[General]\r\nStripPos=1\r\n\r\n[general]\r\nStripPos=200\r\nWindowSize=50,100,650,900\r\n\r\n"},
        {"comments dropped, other sections kept",
         "; comment\r\n\r\n[Other]\r\n  lone line  \r\nk = v\r\n\r\n[General]\r\n; old\r\n",
         "[Other]\r\nlone line\r\nk=v\r\n\r\n[General]\r\n" + saved + "\r\n"},
        {"byte-order mark: what stood under it is lost",
         "\xef\xbb\xbf[General]\r\nWindowSize=1,2,3,4\r\nStripPos=1\r\n", "[General]\r\n" + saved + "\r\n"},
    };
    TempFolder folder;
    const std::string path = folder / "morvexviewer.ini";
    for (const auto& c : cases) {
        fs::remove(path);
        if (c.file) writeBytes(path, *c.file);
        FakeWindow window;
        window.rect = Rect{100, 50, 900, 650};
        window.pane = 200;
        EXPECT_NO_THROW(SaveWindowSettings(window, path)) << c.what;
        EXPECT_EQ(readBytes(path), c.text) << c.what;
        // Saving only reads the window: no setter may be called.
        EXPECT_EQ(window.changes, 0) << c.what;
    }
}

TEST(WindowSettingsSave, EverythingAfterANulIsKept) {
    const std::string saved = "[General]\r\nWindowSize=50,100,650,900\r\nStripPos=200\r\n\r\n";
    // Another program's section of binary values, a megabyte long.
    std::string blob = "[Blobs]\r\n";
    // Stops at the first line that takes the text past 1,048,576 bytes. The numbered names keep
    // the lines distinct, and the two NULs in a value would cut it short wherever text is handled
    // as a C string.
    for (int i = 0; blob.size() < (1u << 20); ++i) blob += "b" + std::to_string(i) + "=v\x01\0\xff\0x\r\n"s;
    const struct {
        const char* what;
        std::string file;
        std::string text;
    } cases[] = {
        {"a NUL inside another section's value", "[Other]\r\nbin=ab\0cd\r\n[Later]\r\nimportant=keep me"s,
         "[Other]\r\nbin=ab\0cd\r\n\r\n[Later]\r\nimportant=keep me\r\n\r\n"s + saved},
        {"a megabyte of lines with NULs, then the values", blob + "[General]\r\nStripPos=1\r\n",
         blob + "\r\n[General]\r\nStripPos=200\r\nWindowSize=50,100,650,900\r\n\r\n"},
    };
    TempFolder folder;
    const std::string path = folder / "morvexviewer.ini";
    for (const auto& c : cases) {
        writeBytes(path, c.file);
        FakeWindow window;
        window.rect = Rect{100, 50, 900, 650};
        window.pane = 200;
        EXPECT_NO_THROW(SaveWindowSettings(window, path)) << c.what;
        const std::string bytes = readBytes(path);
        EXPECT_EQ(bytes.size(), c.text.size()) << c.what;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of a megabyte;
        // the size check above tells how far apart they are.
        EXPECT_TRUE(bytes == c.text) << c.what;
    }
}

TEST(WindowSettingsSave, RestoreGivesBackWhatWasSaved) {
    // The last case needs the full 32-bit range: 2147483648, the magnitude of INT32_MIN, does not
    // fit a positive int32, so reading the digits first and negating afterwards would fail.
    const struct {
        Rect rect;
        std::int32_t pane;
    } cases[] = {
        {{100, 50, 900, 650}, 200},
        {{-8, -8, 1928, 1088}, 0},  // maximised on a 1920 by 1080 screen
        {{-1900, 30, -100, 900}, -1},
        {{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}, INT32_MIN},
    };
    TempFolder folder;
    const std::string path = folder / "morvexviewer.ini";
    for (const auto& c : cases) {
        FakeWindow closing;
        closing.rect = c.rect;
        closing.pane = c.pane;
        ASSERT_NO_THROW(SaveWindowSettings(closing, path));
        // A second window, still at its designed values, so a value lost on the way shows as a
        // difference.
        FakeWindow opening;
        RestoreWindowSettings(opening, path);
        EXPECT_EQ(opening.rect, c.rect);
        EXPECT_EQ(opening.pane, c.pane);
    }
}

TEST(WindowSettingsSave, KeepsWhatAnotherProgramWroteSinceTheRestore) {
    TempFolder folder;
    const std::string path = folder / "morvexviewer.ini";
    writeBytes(path, "[General]\r\nStripPos=100\r\n");
    FakeWindow window;
    RestoreWindowSettings(window, path);
    // The save has to read the file again instead of reusing what the restore saw, or the Other
    // section would vanish. StripPos still ends as 222, because the window's own value wins over
    // the 300 written in between.
    writeBytes(path, "[General]\r\nStripPos=300\r\n[Other]\r\nk=v\r\n");
    window.pane = 222;
    ASSERT_NO_THROW(SaveWindowSettings(window, path));
    EXPECT_EQ(readBytes(path), "[General]\r\nStripPos=222\r\nWindowSize=20,10,620,810\r\n\r\n[Other]\r\nk=v\r\n\r\n");
}

TEST(WindowSettingsSave, AFileThatCannotBeWrittenSaysWhy) {
    TempFolder folder;
    fs::create_directory(folder / "folder.ini");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {folder / "folder.ini", "通常のファイルではありません"},
        {folder / "missing/morvexviewer.ini", "フォルダーがありません"},
    };
    for (const auto& c : cases) {
        FakeWindow window;
        try {
            SaveWindowSettings(window, c.path);
            ADD_FAILURE() << c.path << ": saved";
        } catch (const EFileWriteError& error) {
            // The path and the reason are available separately as well as inside the message. The
            // two reasons say that the target is not a regular file and that the folder does not
            // exist.
            EXPECT_EQ(error.quoted(), c.path);
            EXPECT_EQ(error.reason(), c.reason) << c.path;
            EXPECT_EQ(std::string(error.what()), "ファイル " + c.path + " を保存できません: " + c.reason);
        }
    }
    EXPECT_TRUE(fs::is_directory(folder / "folder.ini"));
    // A save does not create the missing folder.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(WindowSettingsSave, AnUnreadableFileFailsBeforeAnythingIsWritten) {
    FakeWindow window;
    // A save reads before it writes, and a failed read surfaces as EFOpenError. Treating it as an
    // empty file would drop the other sections on writing.
    EXPECT_THROW(SaveWindowSettings(window, "/proc/self/mem"), EFOpenError);
}

}  // namespace
}  // namespace morvex
