/*
 * Checks that list column widths survive a round trip through an ini section and that unusable
 * entries leave a column as it was. A fake list held in a vector stands in for a real widget, and
 * a temporary folder holds each ini file.
 */
#include "util/ColumnSizes.h"

#include "support/TempFolder.h"
#include "util/IniFile.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class FakeColumns : public IColumnWidths {
  public:
    explicit FakeColumns(std::vector<int> widths) : widths_(std::move(widths)) {}
    int ColumnCount() const override { return static_cast<int>(widths_.size()); }
    // at() throws on a bad index, so code that runs past ColumnCount fails the test instead of
    // reading stray memory.
    int ColumnWidth(int column) const override { return widths_.at(column); }
    void SetColumnWidth(int column, int width) override { widths_.at(column) = width; }
    std::vector<int> widths_;
};

TEST(ColumnSizesTest, ASectionWithoutKeysLeavesTheWidths) {
    TempFolder temp;
    TIniFile ini(temp / "Options.ini");
    FakeColumns list({100, -1, 50});
    LoadColumnSizes(list, "MainWindowListView", ini);
    EXPECT_EQ(list.widths_, (std::vector<int>{100, -1, 50}));
}

TEST(ColumnSizesTest, SavedWidthsLoadIntoAnotherList) {
    TempFolder temp;
    TIniFile ini(temp / "Options.ini");
    FakeColumns saved({250, 60, -2, -1, 120});
    ASSERT_TRUE(SaveColumnSizes(saved, "MainWindowListView", ini));
    // The key is built from the zero-based column index. The default of 0 differs from the saved
    // widths, so a missing key would show.
    EXPECT_EQ(ini.ReadInteger("MainWindowListView", "Column0_Width", 0), 250);
    EXPECT_EQ(ini.ReadInteger("MainWindowListView", "Column4_Width", 0), 120);

    FakeColumns loaded({1, 2, 3, 4, 5});
    LoadColumnSizes(loaded, "MainWindowListView", ini);
    EXPECT_EQ(loaded.widths_, saved.widths_);
    // Another section is another list.
    FakeColumns other({1, 2});
    LoadColumnSizes(other, "BrowseWindowListView", ini);
    EXPECT_EQ(other.widths_, (std::vector<int>{1, 2}));
}

TEST(ColumnSizesTest, WidthsBelowMinusTwoAreIgnored) {
    TempFolder temp;
    TempFolder::WriteFile(temp / "Options.ini",
                          "[BrowseWindowListView]\nColumn0_Width=-3\nColumn1_Width=abc\n"
                          "Column2_Width=-2\n");
    TIniFile ini(temp / "Options.ini");
    FakeColumns list({80, 90, 100});
    // Column 0 keeps 80 because -3 is too low, column 1 keeps 90 because "abc" is no number, and
    // column 2 takes -2, the lowest value accepted.
    LoadColumnSizes(list, "BrowseWindowListView", ini);
    EXPECT_EQ(list.widths_, (std::vector<int>{80, 90, -2}));
}

TEST(ColumnSizesTest, AFailedSaveIsReported) {
    TempFolder temp;
    // The parent folder doesn't exist, so the ini file can't be written.
    TIniFile ini(temp / "missing/Options.ini");
    FakeColumns list({10});
    EXPECT_FALSE(SaveColumnSizes(list, "MainWindowListView", ini));
    EXPECT_EQ(ini.LastError(), "Unable to write to " + temp / "missing/Options.ini");
}

} // namespace
