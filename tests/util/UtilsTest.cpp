/*
 * Tests the small helpers for sizes, numbers, text, paths and files, mostly by comparing results
 * with literals. Two kinds of test change state that the whole process shares: the size tests set
 * the default QLocale and the trash tests set XDG_DATA_HOME. Their fixtures save the old value in
 * SetUp and put it back in TearDown, so later tests do not see the change. Tests that need files
 * work in temporary folders.
 */
#include "util/Utils.h"

#include "support/TempFolder.h"

#include <QLocale>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Fixes the default locale to US English, so that the separators expected from FormatSize do not
// depend on the machine running the test.
class EnglishLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        // A QLocale built without arguments is a copy of the current default, so this must come
        // before setDefault.
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

  private:
    QLocale saved_;
};

using FormatSizeTest = EnglishLocale;

TEST_F(FormatSizeTest, ThresholdsAndSeparators) {
    // The unit changes at 1024 and at 1048576 bytes, and MB is the largest unit seen here:
    // 2147483647 / 1048576 is just under 2048 and rounds to 2,048.00. Negative sizes stay in
    // bytes.
    const struct {
        int64_t size;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {-5, "-5 bytes"},
        {512, "512 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB (1024 bytes)"},
        {1536, "1.50 KB (1536 bytes)"},
        // Rounds up to 1,024.00 yet stays in KB: the threshold is on bytes.
        {1048575, "1,024.00 KB (1048575 bytes)"},
        {1048576, "1.00 MB (1048576 bytes)"},
        {5242880, "5.00 MB (5242880 bytes)"},
        {2147483647, "2,048.00 MB (2147483647 bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSize(c.size), c.text) << c.size;
}

TEST_F(FormatSizeTest, FollowsTheLocaleSeparators) {
    // No restoring is needed here, as TearDown sets the saved locale. Only the rounded figure
    // follows the locale; the byte count in brackets stays ungrouped.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatSize(1048575), "1.024,00 KB (1048575 bytes)");
}

TEST(SafeStrToIntTest, ParsesOrGivesTheDefault) {
    // Blanks may lead but not trail, and a sign goes before the hexadecimal prefix, not after it.
    // 0x80000000 is 2147483648, so it gives the default instead of wrapping round to a negative
    // number.
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"119", 119},
        {"-1", -1},
        {"+7", 7},
        {"007", 7},
        {"  42", 42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0x77", 119},
        {"0X1f", 31},
        {"$10", 16},
        {"-0x10", -16},
        // Failures: every one gives the default.
        {"", 99},
        {" ", 99},
        {"12a", 99},
        {"42 ", 99},
        {"abc", 99},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"99999999999", 99},
        {"0x", 99},
        {"0x1g", 99},
        {"0x80000000", 99},
        {"--5", 99},
        {"+-5", 99},
        {"0x-5", 99},
        {"1.5", 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeStrToInt(c.text, 99), c.expected) << '"' << c.text << '"';
}

TEST(CheckInRangeTest, MembershipInTheSmallIntegerSet) {
    // The arguments are the value, the lowest and highest member, and the fallback: 5 lies outside
    // 0 to 4, so the fallback 0 comes back.
    EXPECT_EQ(CheckInRange(5, 0, 4, 0), 0);
    EXPECT_EQ(CheckInRange(-1, 0, 3, 0), 0);
    EXPECT_EQ(CheckInRange(3, 0, 3, 0), 3);
    EXPECT_EQ(CheckInRange(0, 0, 3, 9), 0);
    EXPECT_EQ(CheckInRange(300, 0, 255, 7), 7);
    EXPECT_EQ(CheckInRange(255, 0, 255, 7), 255);
    EXPECT_EQ(CheckInRange(2, 3, 1, 8), 8);   // minimum above maximum
    EXPECT_EQ(CheckInRange(-1, -5, 5, 8), 8); // negatives are never members
}

TEST(TextHelpersTest, RemoveSpaces) {
    EXPECT_EQ(RemoveSpaces("a%20b%20c"), "a b c");
    // The text is scanned once and only "%20" is replaced: the first three characters become a
    // blank and the "20" behind them stays.
    EXPECT_EQ(RemoveSpaces("%2020"), " 20");
    EXPECT_EQ(RemoveSpaces("%%2020%20"), "% 20 ");
    EXPECT_EQ(RemoveSpaces("%2"), "%2");
    EXPECT_EQ(RemoveSpaces("plain text"), "plain text");
    EXPECT_EQ(RemoveSpaces(""), "");
}

TEST(TextHelpersTest, OneLine) {
    EXPECT_EQ(OneLine("411 No such group alt.x\r\n"), "411 No such group alt.x");
    EXPECT_EQ(OneLine("400 walk test\r\n\r\n"), "400 walk test");
    // A \r\n pair inside the text turns into one blank, not two, and line ends at the end vanish
    // without leaving a blank.
    EXPECT_EQ(OneLine("400 first\r\nsecond\nthird\r"), "400 first second third");
    EXPECT_EQ(OneLine("\r\n"), "");
    EXPECT_EQ(OneLine("plain"), "plain");
}

TEST(TextHelpersTest, InvCharPosAndStripFileExt) {
    // Gives the position of the last match counted from 1, which leaves 0 free to mean that the
    // character is absent.
    EXPECT_EQ(InvCharPos('.', "a.b.c"), 4);
    EXPECT_EQ(InvCharPos('.', "abc"), 0);
    EXPECT_EQ(InvCharPos('.', ""), 0);
    EXPECT_EQ(InvCharPos('a', "abc"), 1);

    EXPECT_EQ(StripFileExt("server.NGF"), "server");
    // Only the part from the last dot on is cut, so group names with dots in them survive.
    EXPECT_EQ(StripFileExt("a.b.NGF"), "a.b");
    EXPECT_EQ(StripFileExt("alt.binaries.sounds.NGF"), "alt.binaries.sounds");
    EXPECT_EQ(StripFileExt(".NGF"), "");
    EXPECT_EQ(StripFileExt("nodot"), "nodot");
}

TEST(TextHelpersTest, SeparatorAtTheEnd) {
    // One separator is removed, not the whole run.
    EXPECT_EQ(StripBackSlash("/a/b//"), "/a/b/");
    EXPECT_EQ(StripBackSlash("/a/b"), "/a/b");
    EXPECT_EQ(StripBackSlash(""), "");
    EXPECT_EQ(AddBackSlash("/a/b"), "/a/b/");
    EXPECT_EQ(AddBackSlash("/a/b/"), "/a/b/");
    // Empty stays empty; adding a separator would turn it into the root folder.
    EXPECT_EQ(AddBackSlash(""), "");
}

TEST(TextHelpersTest, InlineIfs) {
    EXPECT_EQ(IIFI(true, 1, 2), 1);
    EXPECT_EQ(IIFI(false, 1, 2), 2);
    EXPECT_EQ(IIFS(true, "a", "b"), "a");
    EXPECT_EQ(IIFS(false, "a", "b"), "b");
}

TEST(FileHelpersTest, FolderExists) {
    TempFolder temp;
    std::filesystem::create_directory(temp / "sub");
    TempFolder::WriteFile(temp / "file", "x");
    std::filesystem::create_directory_symlink(temp / "sub", temp / "link");
    EXPECT_TRUE(FolderExists(temp / "sub"));
    // A link to a folder counts as a folder, while the plain file below does not.
    EXPECT_TRUE(FolderExists(temp / "link"));
    EXPECT_FALSE(FolderExists(temp / "file"));
    EXPECT_FALSE(FolderExists(temp / "missing"));
    EXPECT_FALSE(FolderExists(""));
}

TEST(FileHelpersTest, UniqueFileNameAlwaysCarriesANumber) {
    TempFolder temp;
    // The folder, "dnl", a number of one to four digits without a leading
    // zero, ".uue".
    const std::string head = temp.Path() + "dnl";
    const auto hasShape = [&](const std::string& name) {
        if (!name.starts_with(head) || !name.ends_with(".uue")) {
            return false;
        }
        // The 4 is the length of ".uue", so what remains between head and extension is the number.
        const std::string number = name.substr(head.size(), name.size() - head.size() - 4);
        return !number.empty() && number.size() <= 4 &&
               std::all_of(number.begin(), number.end(),
                           [](char c) { return c >= '0' && c <= '9'; }) &&
               (number == "0" || number[0] != '0');
    };
    for (int i = 0; i < 200; ++i) {
        const auto name = GetUniqueFileName(temp.Path(), "dnl", "uue");
        ASSERT_TRUE(name.has_value());
        EXPECT_TRUE(hasShape(*name)) << *name;
    }
}

TEST(FileHelpersTest, UniqueFileNameSkipsTakenNamesAndReportsAFullFolder) {
    TempFolder temp;
    // Takes every number from 0 to 9999 but one, so the single free name must be found, whatever
    // number the search starts from.
    for (int n = 0; n < 10000; ++n)
        if (n != 4711)
            TempFolder::WriteFile(temp / ("dnl" + std::to_string(n) + ".uue"), "");
    EXPECT_EQ(GetUniqueFileName(temp.Path(), "dnl", "uue"), temp / "dnl4711.uue");

    TempFolder::WriteFile(temp / "dnl4711.uue", "");
    // With all 10000 names in use the result is empty rather than a name that already exists.
    EXPECT_EQ(GetUniqueFileName(temp.Path(), "dnl", "uue"), std::nullopt);
    // Another extension is a different set of names.
    EXPECT_TRUE(GetUniqueFileName(temp.Path(), "dnl", "txt").has_value());
}

// The trash lives under XDG_DATA_HOME; pointing it into a temporary folder
// keeps the user's real trash out of the tests.
class RecycleBinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        hadOld_ = old != nullptr;
        // The text is copied at once, because the pointer from getenv may no longer be valid after
        // setenv.
        if (hadOld_)
            old_ = old;
        setenv("XDG_DATA_HOME", (data_ / "").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset must be removed again, since setting it to empty text is not
        // the same; hadOld_ keeps the two cases apart.
        if (hadOld_)
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // The trash goes into data_ and the things to be trashed are made in work_, so the two can be
    // checked separately.
    TempFolder data_;
    TempFolder work_;

  private:
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(RecycleBinTest, MovesAFolderWithItsContentToTheTrash) {
    std::filesystem::create_directories(work_ / "server.NGF/alt.test.NGF");
    TempFolder::WriteFile(work_ / "server.NGF/Settings.ini", "[Server]\r\n");

    EXPECT_TRUE(SendToRecycleBin(work_ / "server.NGF"));
    EXPECT_FALSE(std::filesystem::exists(work_ / "server.NGF"));
    // Restorable: the folder and its content sit in the trash, with the
    // information file that records where it came from.
    EXPECT_TRUE(std::filesystem::exists(data_ / "Trash/files/server.NGF/alt.test.NGF"));
    EXPECT_EQ(TempFolder::ReadFile(data_ / "Trash/files/server.NGF/Settings.ini"), "[Server]\r\n");
    EXPECT_TRUE(std::filesystem::exists(data_ / "Trash/info/server.NGF.trashinfo"));
}

TEST_F(RecycleBinTest, AMissingDataFolderIsCreatedRatherThanTrashingBesideTheCaller) {
    const std::string fresh = data_ / "fresh/share/";
    // Replaces the value from SetUp with a folder that does not exist yet. TearDown still restores
    // the right one, as it was saved earlier.
    setenv("XDG_DATA_HOME", fresh.c_str(), 1);
    std::filesystem::create_directories(work_ / "alt.test.NGF");

    EXPECT_TRUE(SendToRecycleBin(work_ / "alt.test.NGF"));
    EXPECT_TRUE(std::filesystem::exists(fresh + "Trash/files/alt.test.NGF"));
    // This relative path looks in the current working folder, where nothing may have been dropped.
    EXPECT_FALSE(std::filesystem::exists("files/alt.test.NGF"));
}

TEST_F(RecycleBinTest, AMissingPathPassesQuietly) {
    // Nothing to move is reported as false, for an empty path as well.
    EXPECT_FALSE(SendToRecycleBin(work_ / "missing"));
    EXPECT_FALSE(SendToRecycleBin(""));
}

} // namespace
