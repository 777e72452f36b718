/*
 * Checks how the program's paths are built from one base folder and how the working folders are
 * created on disk. Folder paths end in a separator, so names are appended to them directly.
 */
#include "util/AppPaths.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(AppPathsTest, PathsHangOffTheAppFolder) {
    const cAppPaths paths = cAppPaths::FromAppFolder("/opt/hz/");
    EXPECT_EQ(paths.AppFolder, "/opt/hz/");
    EXPECT_EQ(paths.WorkFolder, "/opt/hz/NewsDB/");
    EXPECT_EQ(paths.DecodeFolder, "/opt/hz/Download/");
    EXPECT_EQ(paths.OptionsINIFile, "/opt/hz/Options.ini");
    // The root: one separator, never two.
    EXPECT_EQ(cAppPaths::FromAppFolder("/").WorkFolder, "/NewsDB/");
    // A missing trailing separator is added, so both spellings of the folder give the same paths.
    EXPECT_EQ(cAppPaths::FromAppFolder("/opt/hz").AppFolder, "/opt/hz/");
}

TEST(AppPathsTest, ExecutableFolderHoldsThisTest) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // This ties the test to its binary's name: the executable must be called test_util.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "test_util"));
}

TEST(AppPathsTest, CreatesTheWorkingFoldersOnceAndKeepsTheirContent) {
    TempFolder temp;
    const cAppPaths paths = cAppPaths::FromAppFolder(temp.Path());
    CreateWorkingFolders(paths);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "NewsDB"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "Download"));

    TempFolder::WriteFile(temp / "NewsDB/keep", "x");
    // Both folders exist by now, so the second call must accept them as they are.
    CreateWorkingFolders(paths);
    EXPECT_EQ(TempFolder::ReadFile(temp / "NewsDB/keep"), "x");
}

TEST(AppPathsTest, NeverCreatesAChainOfFolders) {
    TempFolder temp;
    // Neither "not" nor "there" exists, so NewsDB has no parent to go into; the call must return
    // without throwing.
    CreateWorkingFolders(cAppPaths::FromAppFolder(temp / "not/there/"));
    EXPECT_FALSE(std::filesystem::exists(temp / "not"));
}

} // namespace
