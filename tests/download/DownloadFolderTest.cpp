/*
 * Exercises the download folder helpers, mostly on real files in a temporary folder: telling work
 * files from finished downloads, listing and looking up, renaming and deleting, and numbering a
 * name already taken. Each test that touches the disk builds its own folder, so the tests can run
 * in any order. Rename and delete report through their returned text: empty means success,
 * anything else is the message naming the file and the system's reason.
 */
#include "download/DownloadFolder.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Sorted because directory order is unspecified, so a test can compare against a fixed list.
std::vector<std::string> Names(const std::vector<cDownloadedFile>& files) {
    std::vector<std::string> names;
    for (const cDownloadedFile& file : files) {
        names.push_back(file.Name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(DownloadFolderTest, WorkFilesAreToldApartFromDownloads) {
    // Two patterns count as work files: a name ending in ".uue" in any letter case, and
    // ".hzdecode" followed by digits and ".tmp". The near misses each break one part: no dot,
    // another ending, no digits, a letter for the number, no leading dot.
    const struct {
        const char* name;
        bool work;
    } cases[] = {
        {"dnl123.uue", true},
        {"X.UUE", true},
        {"a.Uue", true},
        {".hzdecode0.tmp", true},
        {".hzdecode9999.tmp", true},
        {"uue", false},
        {"notes.uue.txt", false},
        {".hzdecode.tmp", false},
        {".hzdecodeX.tmp", false},
        {"hzdecode0.tmp", false},
        {"holiday.jpg", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDownloadWorkFile(c.name), c.work) << c.name;
    }
    // The decoder's own names are work files, whatever the number.
    for (int n : {0, 7, 10000}) {
        EXPECT_TRUE(IsDownloadWorkFile(DecoderTempFileName(n))) << n;
    }
    EXPECT_TRUE(
        IsDownloadWorkFile(std::string(kScratchFilePrefix) + "42." + kScratchFileExtension));
}

TEST(DownloadFolderTest, ListsFilesOnlyWithTheirSizes) {
    TempFolder folder;
    TempFolder::WriteFile(folder / "holiday.jpg", "12345");
    // An empty file without an extension is still a download and must be listed, with size 0.
    TempFolder::WriteFile(folder / "readme", "");
    TempFolder::WriteFile(folder / "dnl1.uue", "begin");
    TempFolder::WriteFile(folder / DecoderTempFileName(3), "partial");
    TempFolder::WriteFile(folder / ".directory", "[Desktop Entry]");
    std::filesystem::create_directory(folder / "subfolder");
    // A link to a file is listed with its target's size, 5 here, not the length of the path it
    // stores; a link whose target is missing is left out.
    std::filesystem::create_symlink(folder / "holiday.jpg", folder / "link.jpg");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling.jpg");

    const std::vector<cDownloadedFile> files = ListDownloadFolder(folder.Path());
    EXPECT_EQ(Names(files), (std::vector<std::string>{"holiday.jpg", "link.jpg", "readme"}));
    for (const cDownloadedFile& file : files) {
        EXPECT_EQ(file.Size, file.Name == "readme" ? 0 : 5) << file.Name;
        EXPECT_GT(file.Modified, 40000.0) << file.Name; // a date after 2009
    }
    // A folder that doesn't exist gives an empty list, not an exception.
    EXPECT_TRUE(ListDownloadFolder(folder / "missing/").empty());
}

TEST(DownloadFolderTest, LookUpHidesWhatTheListHides) {
    TempFolder folder;
    TempFolder::WriteFile(folder / "a.zip", "zip");
    TempFolder::WriteFile(folder / "X.UUE", "begin");
    TempFolder::WriteFile(folder / ".hidden", "x");
    // ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(LookUpDownloadedFile(folder / "a.zip"));
    EXPECT_EQ(LookUpDownloadedFile(folder / "a.zip")->Name, "a.zip");
    EXPECT_FALSE(LookUpDownloadedFile(folder / "X.UUE"));
    EXPECT_FALSE(LookUpDownloadedFile(folder / ".hidden"));
    EXPECT_FALSE(LookUpDownloadedFile(folder / "missing.zip"));
    EXPECT_FALSE(LookUpDownloadedFile(folder.Path()));
}

TEST(DownloadFolderTest, SizesPast4GBStayWhole) {
    TempFolder folder;
    // Widened before the shift, as 5 << 30 overflows a 32-bit int. The result, 5368709120, would
    // shrink to 1073741824 if any step kept only 32 bits.
    const auto fiveGB = static_cast<std::uintmax_t>(5) << 30;
    TempFolder::WriteFile(folder / "big.iso", "");
    std::error_code error;
    // The error_code overload doesn't throw, so a file system that refuses the size skips the test
    // instead of failing it.
    std::filesystem::resize_file(folder / "big.iso", fiveGB, error); // sparse: no disk used
    if (error) {
        GTEST_SKIP() << "no sparse file here: " << error.message();
    }
    const std::vector<cDownloadedFile> files = ListDownloadFolder(folder.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Size, static_cast<int64_t>(fiveGB));
}

TEST(DownloadFolderTest, DeleteAndRenameSayWhyTheyFailed) {
    TempFolder folder;
    TempFolder::WriteFile(folder / "a.txt", "a");
    TempFolder::WriteFile(folder / "b.txt", "b");

    // Never over another file.
    EXPECT_EQ(RenameDownloadedFile(folder.Path(), "a.txt", "b.txt"),
              "Unable to rename a.txt to b.txt: File exists");
    EXPECT_EQ(TempFolder::ReadFile(folder / "b.txt"), "b");
    // a.txt must survive all of these refusals: the successful rename to c.txt further down still
    // needs it.
    for (const char* bad : {"", "sub/c.txt", ".", ".."}) {
        EXPECT_NE(RenameDownloadedFile(folder.Path(), "a.txt", bad), "") << bad;
    }
    EXPECT_EQ(RenameDownloadedFile(folder.Path(), "gone.txt", "c.txt"),
              "Unable to rename gone.txt to c.txt: No such file or directory");
    EXPECT_EQ(RenameDownloadedFile(folder.Path(), "a.txt", "c.txt"), "");
    EXPECT_EQ(TempFolder::ReadFile(folder / "c.txt"), "a");

    EXPECT_EQ(DeleteDownloadedFile(folder.Path(), "c.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "c.txt"));
    EXPECT_EQ(DeleteDownloadedFile(folder.Path(), "c.txt"), ""); // gone already: done
    // A folder with a file-like name and something inside: the file delete must refuse it by its
    // type, and the folder delete must remove the contents too.
    std::filesystem::create_directories(folder / "d.txt/inner");
    EXPECT_EQ(DeleteDownloadedFile(folder.Path(), "d.txt"),
              "Unable to delete d.txt: Is a directory");
    // A folder goes with what it holds; a file is no folder to delete.
    EXPECT_EQ(DeleteDownloadedFolder(folder.Path(), "b.txt"),
              "Unable to delete b.txt: Not a directory");
    EXPECT_EQ(DeleteDownloadedFolder(folder.Path(), "d.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "d.txt"));
    EXPECT_EQ(DeleteDownloadedFolder(folder.Path(), "d.txt"), ""); // gone already: done
}

TEST(DownloadFolderTest, TakenNamesGetANumberBeforeTheExtension) {
    // Only the last extension counts, so "a.tar.gz" is split before ".gz", and a leading dot
    // starts a name, not an extension, so ".profile" gets its number at the end.
    const std::pair<const char*, const char*> cases[] = {
        {"sunrise.png", "sunrise (2).png"},
        {"README", "README (2)"},
        {"a.tar.gz", "a.tar (2).gz"},
        {".profile", ".profile (2)"},
        {"my holiday.jpg", "my holiday (2).jpg"},
    };
    for (const auto& [name, numbered] : cases) {
        EXPECT_EQ(NumberedFileName(name, 2), numbered) << name;
    }
    // The wanted path comes first, the written one second; when they differ, the text quotes just
    // their file names, without the folder.
    EXPECT_EQ(FileDecodedText("/d/sunrise.png", "/d/sunrise.png"), "File decoded.");
    EXPECT_EQ(FileDecodedText("/d/sunrise.png", "/d/sunrise (2).png"),
              "File decoded, written as 'sunrise (2).png', since 'sunrise.png' is already in "
              "the download folder.");
}
