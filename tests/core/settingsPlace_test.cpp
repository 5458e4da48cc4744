#include "SettingsPlace.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"

namespace morvex {
namespace {

namespace fs = std::filesystem;
using test::ObeyPermissionBits;
using test::TempFolder;

TEST(ChooseSettingsPath, BesideTheProgramWhenItsFolderTakesNewFiles) {
    TempFolder folder;
    folder.makeFolder("program");
    folder.write("program/morvexviewer", "");
    EXPECT_EQ(ChooseSettingsPath(folder / "program/morvexviewer", folder / "config/"),
              folder / "program/morvexviewer.ini");
}

TEST(ChooseSettingsPath, TheUsersConfigurationFolderOtherwise) {
    TempFolder folder;
    folder.makeFolder("program");
    folder.write("program/morvexviewer", "");
    folder.write("program/morvexviewer.ini", "[General]\r\n");  // writable, but the folder is not
    ::chmod((folder / "program/morvexviewer.ini").c_str(), 0666);
    folder.write("file", "");
    ::chmod((folder / "program").c_str(), 0555);
    ObeyPermissionBits obey;
    if (!obey.active()) GTEST_SKIP() << "permission bits cannot be made to apply here";
    const std::string config = folder / "config/";
    const struct {
        std::string program;
        std::string settings;
    } cases[] = {
        {folder / "program/morvexviewer", config + "morvexviewer/morvexviewer.ini"},
        {folder / "program/viewer.bin", config + "morvexviewer/morvexviewer.ini"},
        {folder / "missing/morvexviewer", config + "morvexviewer/morvexviewer.ini"},
        {folder / "file/morvexviewer", config + "morvexviewer/morvexviewer.ini"},
        {"", config + "morvexviewer/morvexviewer.ini"},  // the program file is unknown
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseSettingsPath(c.program, config), c.settings) << c.program;
}

TEST(MakeSettingsFolder, MakesTheMissingFoldersPrivateToTheUser) {
    TempFolder folder;
    const std::string path = folder / "config/morvexviewer/morvexviewer.ini";
    EXPECT_TRUE(MakeSettingsFolder(path));
    EXPECT_TRUE(fs::is_directory(folder / "config/morvexviewer"));
    struct stat info {};
    ::stat((folder / "config/morvexviewer").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(MakeSettingsFolder(path));  // already there

    folder.write("plain", "");
    EXPECT_FALSE(MakeSettingsFolder(folder / "plain/morvexviewer/morvexviewer.ini"));
}

}  // namespace
}  // namespace morvex
