// Work files a killed download left behind go at the next start; files of
// the user's with similar names, and work files of a download running now,
// stay.
#include "download/StaleWorkFiles.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(StaleWorkFiles, OnlyOldFilesOfTheProgramsOwnPatternsGo) {
    TempFolder folder;
    const fs::path root(folder.Path());
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const char* stale[] = {"dnl0.uue", "dnl9999.uue", ".hzdecode3.tmp"};
    const char* kept[] = {"dnl.uue",  "dnlx.uue",      "dnl12.uue.txt", "my.dnl1.uue", "DNL1.uue",
                          "dnl1.UUE", ".hzdecode.tmp", "hzdecode1.tmp", "holiday.jpg", "dnl-1.uue"};
    for (const char* name : stale) {
        TempFolder::WriteFile((root / name).string(), "x");
        fs::last_write_time(root / name, old);
    }
    for (const char* name : kept) {
        TempFolder::WriteFile((root / name).string(), "x");
        fs::last_write_time(root / name, old);
    }
    TempFolder::WriteFile((root / "dnl42.uue").string(), "a download running now");
    fs::create_directory(root / "dnl7.uue"); // a folder is never removed
    fs::last_write_time(root / "dnl7.uue", old);

    // A job's folder holds its decoder's work files; a folder below it is
    // the user's.
    fs::create_directories(root / "holiday" / "deeper");
    for (const fs::path& path :
         {root / "holiday" / ".hzdecode5.tmp", root / "holiday" / "deeper" / ".hzdecode6.tmp",
          root / "holiday" / "holiday.part1.rar"}) {
        TempFolder::WriteFile(path.string(), "x");
        fs::last_write_time(path, old);
    }

    EXPECT_EQ(RemoveStaleWorkFiles(folder.Path(), std::chrono::hours(1)), 4);
    EXPECT_FALSE(fs::exists(root / "holiday" / ".hzdecode5.tmp"));
    EXPECT_TRUE(fs::exists(root / "holiday" / "deeper" / ".hzdecode6.tmp"));
    EXPECT_TRUE(fs::exists(root / "holiday" / "holiday.part1.rar"));
    for (const char* name : stale) {
        EXPECT_FALSE(fs::exists(root / name)) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(fs::exists(root / name)) << name;
    }
    EXPECT_TRUE(fs::exists(root / "dnl42.uue"));
    EXPECT_TRUE(fs::is_directory(root / "dnl7.uue"));
    EXPECT_EQ(RemoveStaleWorkFiles(folder.Path() + "/missing/", std::chrono::hours(1)), 0);
}

// A kept queue's work files stay for its resume, however old.
TEST(StaleWorkFiles, TheWorkFilesAQueueNamesStay) {
    TempFolder folder;
    const fs::path root(folder.Path());
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(30);
    for (const char* name : {".hzdecode1.tmp", ".hzdecode2.tmp", "dnl3.uue"}) {
        TempFolder::WriteFile((root / name).string(), "x");
        fs::last_write_time(root / name, old);
    }
    EXPECT_EQ(RemoveStaleWorkFiles(folder.Path(), std::chrono::hours(1),
                                   {".hzdecode2.tmp", "dnl3.uue", "absent.tmp"}),
              1);
    EXPECT_FALSE(fs::exists(root / ".hzdecode1.tmp"));
    EXPECT_TRUE(fs::exists(root / ".hzdecode2.tmp"));
    EXPECT_TRUE(fs::exists(root / "dnl3.uue"));
}
