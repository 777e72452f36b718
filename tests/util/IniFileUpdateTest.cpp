#include "support/TempFolder.h"
#include "util/IniFile.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class IniFileUpdateTest : public ::testing::Test {
  protected:
    TempFolder temp_;
    std::string path_ = temp_ / "Options.ini";
};

TEST_F(IniFileUpdateTest, WritesReachTheFileInOneRewriteAtTheEnd) {
    TempFolder::WriteFile(path_, "; kept\r\n[MainWindow]\r\nLeft = 10\r\n");
    std::filesystem::create_hard_link(path_, temp_ / "old-copy");
    TIniFile ini(path_);
    ini.BeginUpdate();
    ASSERT_TRUE(ini.WriteInteger("mainwindow", "LEFT", 64));
    ASSERT_TRUE(ini.WriteBool("View", "Toolbar", false));
    // Reads see the update; the file has not changed yet.
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", 0), 64);
    EXPECT_FALSE(ini.ReadBool("View", "Toolbar", true));
    EXPECT_EQ(TempFolder::ReadFile(path_), "; kept\r\n[MainWindow]\r\nLeft = 10\r\n");
    ASSERT_TRUE(ini.EndUpdate());
    EXPECT_EQ(TempFolder::ReadFile(path_), "; kept\r\n[MainWindow]\r\nLeft=64\r\n"
                                           "\r\n[View]\r\nToolbar=0\r\n");
    // Replaced through a rename, like a single write.
    EXPECT_EQ(TempFolder::ReadFile(temp_ / "old-copy"), "; kept\r\n[MainWindow]\r\nLeft = 10\r\n");
    // After the update every call looks at the file again.
    TempFolder::WriteFile(path_, "[MainWindow]\nLeft=1\n");
    EXPECT_EQ(ini.ReadInteger("MainWindow", "Left", 0), 1);
}

TEST_F(IniFileUpdateTest, AnUpdateWithoutWritesCreatesNothing) {
    TIniFile ini(path_);
    ini.BeginUpdate();
    EXPECT_EQ(ini.ReadString("MainWindow", "HomePage", "d"), "d");
    EXPECT_TRUE(ini.EndUpdate());
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileUpdateTest, FailuresNameThePath) {
    // A file that cannot be read is never replaced: every write fails.
    std::filesystem::create_directory(path_);
    TIniFile folder(path_);
    folder.BeginUpdate();
    EXPECT_FALSE(folder.WriteInteger("MainWindow", "Left", 1));
    EXPECT_EQ(folder.LastError(), "Unable to write to " + path_);
    EXPECT_FALSE(folder.EndUpdate());
    EXPECT_EQ(folder.LastError(), "Unable to write to " + path_);

    // A missing folder shows when the update is written.
    const std::string inMissing = temp_ / "gone/Options.ini";
    TIniFile missing(inMissing);
    missing.BeginUpdate();
    EXPECT_TRUE(missing.WriteInteger("MainWindow", "Left", 1));
    EXPECT_FALSE(missing.WriteString("MainWindow", "Bad", "a\nb"));
    EXPECT_FALSE(missing.EndUpdate());
    EXPECT_EQ(missing.LastError(), "Unable to write to " + inMissing);
    EXPECT_FALSE(std::filesystem::exists(temp_ / "gone"));
}

} // namespace
