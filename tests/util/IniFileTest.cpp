/*
 * Checks how ini files are read and rewritten, down to the exact bytes on disk. Reads never fail:
 * whatever is absent or unusable gives the caller's default. Writes return false on failure and
 * leave the reason in LastError. A write changes one key and keeps comments, order, line ends and
 * unrelated sections, and the new text replaces the old file as a whole. Each test works on a path
 * in its own temporary folder, where no file exists until the test or a write makes one.
 */
#include "util/IniFile.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    // Declared before path_, whose initialiser uses it.
    TempFolder temp_;
    std::string path_ = temp_ / "Settings.ini";
};

TEST_F(IniFileTest, AbsentFileSectionOrKeyGivesTheDefault) {
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Server", "Host", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("Server", "Port", 119), 119);
    EXPECT_TRUE(ini.ReadBool("Server", "FetchLimit", true));
    EXPECT_FALSE(std::filesystem::exists(path_)); // reading creates nothing

    // Both names exist, but Host only in [Other] and Port not in a section called Missing, so a
    // key must not be found across sections.
    TempFolder::WriteFile(path_, "[Other]\nHost=x\n[Server]\nPort=1\n");
    EXPECT_EQ(ini.ReadString("Server", "Host", "none"), "none");
    EXPECT_EQ(ini.ReadString("Missing", "Port", "d"), "d");
}

TEST_F(IniFileTest, ReadingRules) {
    // The lines end in CR LF, so the exact comparisons below also show that no CR stays on a
    // value.
    TempFolder::WriteFile(path_, "; a comment=with equals\r\n"
                                 "[ Server ]\r\n"
                                 "  host =  news.example.net  \r\n"
                                 "Port=0x77\r\n"
                                 "Upper=0X1F\r\n"
                                 "Negative=-1\r\n"
                                 "Junk=12a\r\n"
                                 "Dollar=$10\r\n"
                                 "Huge=2147483648\r\n"
                                 "Empty=\r\n"
                                 "Flag=2\r\n"
                                 "Off=0\r\n"
                                 "Words=yes\r\n"
                                 "Host=second\r\n"
                                 "[server]\r\n"
                                 "Late=1\r\n");
    TIniFile ini(path_);
    // Names ignore case, values lose their surrounding blanks, the first of
    // two equal keys wins.
    EXPECT_EQ(ini.ReadString("SERVER", "Host", ""), "news.example.net");
    // An empty value is still a value for ReadString, so the default is not used; ReadInteger
    // below treats the same key as no number and gives its default.
    EXPECT_EQ(ini.ReadString("Server", "Empty", "d"), "");
    // 0x77 is 7 * 16 + 7 = 119, and the prefix may be in either case: 0X1F is 31.
    EXPECT_EQ(ini.ReadInteger("Server", "Port", 0), 119);
    EXPECT_EQ(ini.ReadInteger("Server", "Upper", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Server", "Negative", 0), -1);
    // The whole value has to be a number in range: "12a" is not cut down to 12, and 2147483648 is
    // one past the largest 32-bit int.
    for (const char* key : {"Junk", "Dollar", "Huge", "Empty", "Words"})
        EXPECT_EQ(ini.ReadInteger("Server", key, 7), 7) << key;
    // Numbers other than 0 count as true, as the 2 shows. "yes" is no number and gives the
    // default, which is why it is asked with both defaults.
    EXPECT_TRUE(ini.ReadBool("Server", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Server", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Server", "Words", true));
    EXPECT_FALSE(ini.ReadBool("Server", "Words", false));
    // A comment is no key; a second header of the same section is not read.
    EXPECT_EQ(ini.ReadString("Server", "; a comment", "d"), "d");
    EXPECT_EQ(ini.ReadString("Server", "Late", "d"), "d");
}

TEST_F(IniFileTest, WritesCreateTheFile) {
    TIniFile ini(path_);
    ASSERT_TRUE(ini.WriteString("Server", "Host", "news.example.net"));
    ASSERT_TRUE(ini.WriteInteger("Server", "Port", 119));
    ASSERT_TRUE(ini.WriteBool("Server", "FetchLimit", false));
    ASSERT_TRUE(ini.WriteBool("View", "Toolbar", true));
    // Sections and keys stand in the order of their first write, with a blank line between
    // sections, LF line ends and flags as 0 or 1.
    EXPECT_EQ(TempFolder::ReadFile(path_), "[Server]\nHost=news.example.net\nPort=119\n"
                                           "FetchLimit=0\n\n[View]\nToolbar=1\n");
    EXPECT_EQ(ini.LastError(), "");
}

TEST_F(IniFileTest, RewriteKeepsEverythingElseInPlace) {
    TempFolder::WriteFile(path_, "; kept\r\n"
                                 "[MainWindow]\r\n"
                                 "Left = 10\r\n"
                                 "Top=20 ; not a comment\r\n"
                                 "\r\n"
                                 "[View]\r\n"
                                 "Toolbar=1"); // no line end at the very end
    TIniFile ini(path_);
    // The key is found in spite of its case and the file's "Left" stays, but the line is written
    // anew, so the blanks around "=" go.
    ASSERT_TRUE(ini.WriteInteger("mainwindow", "LEFT", 64));   // in place, spelling kept
    // The new key goes before the blank line that closes the section, not after it.
    ASSERT_TRUE(ini.WriteInteger("MainWindow", "Width", 438)); // appended to its section
    // The last line has no line end, so one must be added first, or the result would be
    // "Toolbar=1StatusBar=0".
    ASSERT_TRUE(ini.WriteBool("View", "StatusBar", false));    // appended to the last one
    ASSERT_TRUE(ini.WriteString("SearchWindow", "Left", "5")); // a new section
    // All added lines use CR LF like the rest of the file, and the new section gets a blank line
    // before it.
    EXPECT_EQ(TempFolder::ReadFile(path_), "; kept\r\n"
                                           "[MainWindow]\r\n"
                                           "Left=64\r\n"
                                           "Top=20 ; not a comment\r\n"
                                           "Width=438\r\n"
                                           "\r\n"
                                           "[View]\r\n"
                                           "Toolbar=1\r\n"
                                           "StatusBar=0\r\n"
                                           "\r\n"
                                           "[SearchWindow]\r\n"
                                           "Left=5\r\n");
}

// Some editors put a byte order mark before the first line: it hides no
// section, and a rewrite keeps it.
TEST_F(IniFileTest, AByteOrderMarkIsNoPartOfTheFirstLine) {
    TempFolder::WriteFile(path_, "\xEF\xBB\xBF[Server]\r\nHost=news.example.net\r\n");
    TIniFile ini(path_);
    // With the mark counted as text, the first line would not begin with "[", the section would go
    // unnoticed and the default would come back.
    EXPECT_EQ(ini.ReadString("Server", "Host", ""), "news.example.net");
    ASSERT_TRUE(ini.WriteBool("Server", "FetchLimit", false));
    EXPECT_EQ(TempFolder::ReadFile(path_),
              "\xEF\xBB\xBF[Server]\r\nHost=news.example.net\r\nFetchLimit=0\r\n");
}

TEST_F(IniFileTest, RewriteReplacesTheFileWholeThroughARename) {
    TempFolder::WriteFile(path_, "[Server]\nHost=old\n");
    // A second name for the old file: a rewrite in place would change it too.
    std::filesystem::create_hard_link(path_, temp_ / "old-copy");
    TIniFile ini(path_);
    ASSERT_TRUE(ini.WriteString("Server", "Host", "new"));
    // The second name still leads to the old content, so the new text went into a different file
    // that then took over the name.
    EXPECT_EQ(TempFolder::ReadFile(temp_ / "old-copy"), "[Server]\nHost=old\n");
    EXPECT_EQ(ini.ReadString("Server", "Host", ""), "new");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(temp_.Path()))
        ++entries;
    // The two entries are Settings.ini and old-copy.
    EXPECT_EQ(entries, 2); // no temporary file left behind
}

TEST_F(IniFileTest, AMissingFolderIsNotCreatedAndTheFailureNamesThePath) {
    const std::string inMissing = temp_ / "gone.NGF/Settings.ini";
    TIniFile ini(inMissing);
    EXPECT_FALSE(ini.WriteString("Server", "Host", "x"));
    EXPECT_EQ(ini.LastError(), "Unable to write to " + inMissing);
    // A write must not bring back a folder that is gone, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(temp_ / "gone.NGF"));
}

TEST_F(IniFileTest, AFolderInPlaceOfTheFileReadsDefaultsAndFailsToWrite) {
    // A folder has the file's name, so there is something at the path, yet it can be neither read
    // nor replaced as a file.
    std::filesystem::create_directory(path_);
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Window", "Height", 389), 389);
    EXPECT_FALSE(ini.WriteInteger("Window", "Height", 400));
    EXPECT_EQ(ini.LastError(), "Unable to write to " + path_);
}

TEST_F(IniFileTest, RefusesTextThatWouldBreakTheFileApart) {
    TempFolder::WriteFile(path_, "[Server]\nHost=old\n");
    TIniFile ini(path_);
    // Written as it stands, this value would become three lines and open a real [Other] section
    // with a Port key.
    EXPECT_FALSE(ini.WriteString("Server", "Host", "evil\n[Other]\nPort=1"));
    EXPECT_EQ(ini.LastError(), "Unable to write to " + path_);
    // The length 3 is needed: without it the string would end at the NUL and be a plain "a".
    EXPECT_FALSE(ini.WriteString("Server", "Host", std::string("a\0b", 3)));
    // Read back, the line "Ho=st=x" would be key "Ho" with value "st=x"; a "]" inside a section
    // name would likewise end the header too early.
    EXPECT_FALSE(ini.WriteString("Server", "Ho=st", "x"));
    EXPECT_FALSE(ini.WriteString("Ser]ver", "Host", "x"));
    EXPECT_FALSE(ini.WriteString("Server", "", "x"));
    // All five refusals leave the file as it was, byte for byte.
    EXPECT_EQ(TempFolder::ReadFile(path_), "[Server]\nHost=old\n");
}

} // namespace
