/*
 * Checks how the program's folders and its options file are derived from the place of the
 * executable and the environment, and how the folders are then created. FromAppFolder puts
 * everything under one folder, while ChooseAppPaths decides from a cPathInputs between that
 * portable layout and one spread over the user's folders. Because the inputs are a plain struct,
 * the decision is tested with invented paths, and only ProbePathInputs looks at the real system.
 * CreateWorkingFolders acts on the chosen paths, here inside temporary folders.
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
    // A missing final slash is added, since the other paths are made by appending to the folder.
    EXPECT_EQ(cAppPaths::FromAppFolder("/opt/hz").AppFolder, "/opt/hz/");
}

TEST(AppPathsTest, ExecutableFolderHoldsThisTest) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // Ties the test to the name of its own binary: renaming the test_util target breaks it. The
    // name is appended without a separator, which relies on the final slash checked above.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "test_util"));
}

TEST(AppPathsTest, CreatesTheWorkingFoldersOnceAndKeepsTheirContent) {
    TempFolder temp;
    const cAppPaths paths = cAppPaths::FromAppFolder(temp.Path());
    CreateWorkingFolders(paths);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "NewsDB"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "Download"));

    // The second call meets folders that already exist and must leave the file in them alone.
    TempFolder::WriteFile(temp / "NewsDB/keep", "x");
    CreateWorkingFolders(paths);
    EXPECT_EQ(TempFolder::ReadFile(temp / "NewsDB/keep"), "x");
}

TEST(AppPathsTest, NeverCreatesAChainOfFolders) {
    TempFolder temp;
    // Both "not" and "there" are missing. In this layout the application folder itself has to
    // exist, so nothing is made; the installed layout further down does create the parents.
    CreateWorkingFolders(cAppPaths::FromAppFolder(temp / "not/there/"));
    EXPECT_FALSE(std::filesystem::exists(temp / "not"));
}

// Which layout a start gets, and where each path then lies.
TEST(AppPathsTest, LayoutFollowsTheExecutablesFolderAndTheEnvironment) {
    // The fields up to downloads are inputs, those from portable on are the expected results. Rows
    // are filled by position, so the order of the fields must match the table.
    struct Row {
        const char* what;
        bool writable, newsDb, portableFile;
        const char* xdgData;
        const char* xdgConfig;
        const char* downloads;
        bool portable;
        const char* work;
        const char* options;
        const char* decode;
    };
    // Portable needs a writable folder and, besides, either NewsDB or the portable file; the
    // fourth row has both marks but is read-only, so it gets the user's folders. In the second row
    // the portable layout wins over XDG variables that are set. "/x/data" and "/x/conf/" both end
    // up with a single separator. In the last row "data" is not absolute, so
    // /home/ann/.local/share is used, and the empty download location becomes /home/ann/Downloads.
    const Row rows[] = {
        {"writable with NewsDB", true, true, false, "", "", "/home/ann/Downloads", true,
         "/opt/hz/NewsDB/", "/opt/hz/Options.ini", "/opt/hz/Download/"},
        {"writable with a portable file", true, false, true, "/x/data", "/x/conf",
         "/home/ann/Downloads", true, "/opt/hz/NewsDB/", "/opt/hz/Options.ini",
         "/opt/hz/Download/"},
        {"writable but neither", true, false, false, "", "", "/home/ann/Downloads", false,
         "/home/ann/.local/share/halvorn-zarvo/NewsDB/",
         "/home/ann/.config/halvorn-zarvo/Options.ini", "/home/ann/Downloads/Halvorn Zarvo/"},
        {"read-only with NewsDB and portable", false, true, true, "", "", "/home/ann/Downloads",
         false, "/home/ann/.local/share/halvorn-zarvo/NewsDB/",
         "/home/ann/.config/halvorn-zarvo/Options.ini", "/home/ann/Downloads/Halvorn Zarvo/"},
        {"XDG variables set", false, false, false, "/x/data", "/x/conf/", "/srv/dl", false,
         "/x/data/halvorn-zarvo/NewsDB/", "/x/conf/halvorn-zarvo/Options.ini",
         "/srv/dl/Halvorn Zarvo/"},
        {"relative XDG variables count as unset", false, false, false, "data", "conf", "", false,
         "/home/ann/.local/share/halvorn-zarvo/NewsDB/",
         "/home/ann/.config/halvorn-zarvo/Options.ini", "/home/ann/Downloads/Halvorn Zarvo/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        cPathInputs inputs;
        inputs.ExecutableFolder = "/opt/hz/";
        inputs.FolderWritable = row.writable;
        inputs.HasNewsDB = row.newsDb;
        inputs.HasPortableFile = row.portableFile;
        inputs.XdgDataHome = row.xdgData;
        inputs.XdgConfigHome = row.xdgConfig;
        inputs.Home = "/home/ann";
        inputs.DownloadLocation = row.downloads;
        const cAppPaths paths = ChooseAppPaths(inputs);
        EXPECT_EQ(paths.Portable, row.portable);
        // AppFolder stays the executable's folder in both layouts; only the data, options and
        // decode paths move.
        EXPECT_EQ(paths.AppFolder, "/opt/hz/");
        EXPECT_EQ(paths.WorkFolder, row.work);
        EXPECT_EQ(paths.OptionsINIFile, row.options);
        EXPECT_EQ(paths.DecodeFolder, row.decode);
    }
}

// The build writes "portable" beside its executables, so tests and
// scripts/run keep their data in the build folder.
TEST(AppPathsTest, TheBuildFolderIsPortable) {
    const cPathInputs inputs = ProbePathInputs();
    EXPECT_TRUE(inputs.HasPortableFile);
    EXPECT_TRUE(ChooseAppPaths(inputs).Portable);
}

TEST(AppPathsTest, InstalledLayoutCreatesItsFoldersWithTheirParents) {
    TempFolder temp;
    // Home is not set because all three locations are given as absolute paths below the temporary
    // folder, which also keeps the test out of the real user's folders.
    cPathInputs inputs;
    inputs.ExecutableFolder = "/usr/bin/";
    inputs.XdgDataHome = temp / "data";
    inputs.XdgConfigHome = temp / "config";
    inputs.DownloadLocation = temp / "Downloads";
    const cAppPaths paths = ChooseAppPaths(inputs);
    CreateWorkingFolders(paths);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "data/halvorn-zarvo/NewsDB"));
    // Options.ini is a file, so what is expected here is the folder that will hold it.
    EXPECT_TRUE(std::filesystem::is_directory(temp / "config/halvorn-zarvo"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "Downloads/Halvorn Zarvo"));
}

} // namespace
