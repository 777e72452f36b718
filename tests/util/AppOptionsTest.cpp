/*
 * Checks that application options survive the way into an ini file and back, and that absent or
 * unusable values fall back to defaults. Every test starts in a fresh temporary folder with no
 * options file, then writes through cAppOptions or puts raw text in place and reads the result.
 * Some checks go through TIniFile instead, to pin the section, key and text that land on disk.
 */
#include "util/AppOptions.h"

#include "support/TempFolder.h"
#include "util/IniFile.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

class AppOptionsTest : public ::testing::Test {
  protected:
    // Must stay above path_, which is built from it: members are initialised in the order of their
    // declaration.
    TempFolder temp_;
    std::string path_ = temp_ / "Options.ini";
};

TEST_F(AppOptionsTest, AbsentSettingsReadAsTheirDefaults) {
    EXPECT_FALSE(cAppOptions::Read(path_).CloseDownloadWindowsWhenDone);
    // Another window's section is left alone, and does not count.
    TempFolder::WriteFile(path_, "[DownloadWindow]\nCloseDownloadWindowsWhenDone=1\n");
    EXPECT_FALSE(cAppOptions::Read(path_).CloseDownloadWindowsWhenDone);
}

TEST_F(AppOptionsTest, WrittenToTheirOwnSectionAndReadBack) {
    TempFolder::WriteFile(path_, "[DownloadWindow]\nHeight=400\n");
    cAppOptions options;
    options.CloseDownloadWindowsWhenDone = true;
    std::string error;
    ASSERT_TRUE(options.Write(path_, error)) << error;
    EXPECT_TRUE(cAppOptions::Read(path_).CloseDownloadWindowsWhenDone);
    const TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Options", "CloseDownloadWindowsWhenDone", ""), "1");
    // Write has to merge into the existing file; building it anew from the options would lose the
    // window's height.
    EXPECT_EQ(ini.ReadInteger("DownloadWindow", "Height", 0), 400);
}

// The speed limit in KB a second: absent or negative is none.
TEST_F(AppOptionsTest, TheSpeedLimitIsWrittenAndReadBack) {
    EXPECT_EQ(cAppOptions::Read(path_).SpeedLimitKB, 0);
    cAppOptions options;
    options.SpeedLimitKB = 500;
    std::string error;
    ASSERT_TRUE(options.Write(path_, error)) << error;
    EXPECT_EQ(cAppOptions::Read(path_).SpeedLimitKB, 500);
    EXPECT_EQ(TIniFile(path_).ReadString("Options", "SpeedLimitKB", ""), "500");
    TempFolder::WriteFile(path_, "[Options]\nSpeedLimitKB=-20\n");
    EXPECT_EQ(cAppOptions::Read(path_).SpeedLimitKB, 0);
}

TEST_F(AppOptionsTest, UnwritableFileSaysSo) {
    // The parent folder does not exist, and Write reports that through its result and the error
    // text.
    const std::string inMissingFolder = temp_ / "missing/Options.ini";
    std::string error;
    EXPECT_FALSE(cAppOptions().Write(inMissingFolder, error));
    EXPECT_EQ(error, "Unable to write to " + inMissingFolder);
}

// Every row has a key of its own and a text for the dialog.
TEST_F(AppOptionsTest, RowsHaveKeysOfTheirOwn) {
    std::set<std::string> keys;
    for (const cOptionRow& row : OptionRows()) {
        // insert().second is false when the key is already in the set. The set holds std::string,
        // so keys are compared by their text and not by pointer.
        EXPECT_TRUE(keys.insert(row.Key).second) << row.Key;
        EXPECT_NE(std::string(row.Label), "");
    }
    EXPECT_FALSE(keys.empty());
}

} // namespace
