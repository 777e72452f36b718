// Bodies that come before their turn: held within the budget, beyond it in
// part files a kept queue is told of, and kept for the resume by a stop.
#include "download/ResumeCheck.h"
#include "download/TPartCollector.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

cConnectionReport Body(std::size_t part, const std::vector<std::string>& lines) {
    cConnectionReport report;
    report.Part = part;
    for (const std::string& line : lines) {
        report.Body.Add(line);
    }
    return report;
}

std::vector<std::string> Lines(const cPartText& body) {
    std::vector<std::string> lines;
    body.ForEachLine([&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

// Part 3 comes first and goes over the budget: its part file is recorded
// with the length and CRC it holds. Part 2 stays in memory; a stop writes
// it to a part file too, and both stay when the collector goes. The next
// run takes them as arrived and reads them back whole (an empty line, a
// lone LF); a part file goes once fed, and one still unfed when its
// collector goes is given up.
TEST(PartCollector, PartFilesAreRecordedAndKeptForTheResume) {
    TempFolder folder;
    TPartCollector::cBudget budget{64, 0};
    std::vector<cWaitingPartFile> recorded;
    const auto record = [&recorded](const cWaitingPartFile& file) {
        recorded.push_back(file);
        return true;
    };
    const std::vector<std::string> three = {std::string(100, 'c')};
    const std::vector<std::string> two = {"bb", "", "\nlone LF"};
    {
        TPartCollector parts(4, folder.Path(), budget);
        parts.RecordPartFiles(record);
        parts.Take(Body(3, three));
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].Part, 3u);
        EXPECT_TRUE(PartFileChecksOut(recorded[0].Path, recorded[0].Length, recorded[0].Crc));
        parts.Take(Body(2, two));
        EXPECT_EQ(recorded.size(), 1u); // within the budget
        EXPECT_EQ(parts.NextReady(false), std::nullopt);
        parts.KeepForResume();
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_EQ(recorded[1].Part, 2u);
    }
    EXPECT_EQ(budget.Held, 0);
    for (const cWaitingPartFile& file : recorded) {
        EXPECT_TRUE(PartFileChecksOut(file.Path, file.Length, file.Crc)) << file.Part;
    }

    const std::vector<cWaitingPartFile> kept = recorded;
    recorded.clear();
    {
        TPartCollector parts(4, folder.Path(), budget);
        parts.RecordPartFiles(record);
        parts.DoneBefore(1);
        EXPECT_FALSE(parts.WaitingBefore(1, kept[0].Path)); // fed already
        ASSERT_TRUE(parts.WaitingBefore(3, kept[0].Path));
        ASSERT_TRUE(parts.WaitingBefore(2, kept[1].Path));
        ASSERT_EQ(parts.NextReady(false), std::optional<std::size_t>(2));
        TPartCollector::cResult result;
        std::string why;
        ASSERT_TRUE(parts.Release(2, result, why)) << why;
        EXPECT_TRUE(result.Fetched && result.FromPartFile);
        EXPECT_EQ(Lines(result.Body), two);
        parts.RemovePartFile(2);
        EXPECT_FALSE(std::filesystem::exists(kept[1].Path));
        EXPECT_TRUE(recorded.empty());
    } // part 3 still unfed and no stop: its file goes, and is given up
    EXPECT_FALSE(std::filesystem::exists(kept[0].Path));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].Part, 3u);
    EXPECT_EQ(recorded[0].Path, "");
}

// A part file whose line ends were damaged reads back as a failure, never
// as lines outside its text.
TEST(PartCollector, ADamagedPartFileIsRefusedOnReadBack) {
    TempFolder folder;
    TPartCollector::cBudget budget{0, 0};
    const std::string path = folder / "dnl5.uue";
    const uint64_t count = 2;
    const uint32_t ends[] = {9, 3};
    std::string bytes(reinterpret_cast<const char*>(&count), sizeof count);
    bytes.append(reinterpret_cast<const char*>(ends), sizeof ends);
    bytes += "abc";
    TempFolder::WriteFile(path, bytes);
    TPartCollector parts(1, folder.Path(), budget);
    ASSERT_TRUE(parts.WaitingBefore(1, path));
    TPartCollector::cResult result;
    std::string why;
    EXPECT_FALSE(parts.Release(1, result, why));
    EXPECT_NE(why, "");
}

} // namespace
