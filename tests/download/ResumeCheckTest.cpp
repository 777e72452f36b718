/*
 * Compares what a resumed queue believes it has with the bytes on disk. PartsToFetchAgain takes
 * one work file and its recorded ranges and returns the numbers of the parts that fail.
 * ResumeCheckRecords goes through a journal state and returns the records that undo such parts;
 * the tests apply those to the same state and ask again, expecting nothing more. The fixture
 * writes a sound file first, and the tests then damage it or record something the disk does not
 * bear out.
 */
#include "download/ResumeCheck.h"

#include "download/Crc32.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace QueueRecord;

namespace {

// Four parts of 1000 bytes each at their offsets, as a yEnc binary writes
// them; the ranges are handed over out of order.
class ResumeCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 4000; ++i) {
            // The pattern repeats after 251 bytes, which does not divide 1000, so the four parts
            // hold different bytes.
            content_.push_back(static_cast<char>(i * 7 % 251));
        }
        TempFolder::WriteFile(file_, content_);
        for (uint32_t part : {2u, 0u, 3u, 1u}) {
            done_.push_back(
                {part, part * 1000, 1000, Crc32(0, content_.data() + part * 1000, 1000)});
        }
    }
    TempFolder folder_;
    // Built from folder_, so it must stay declared after it.
    std::string file_ = folder_ / "work.bin";
    std::string content_;
    std::vector<cDoneRange> done_;
};

TEST_F(ResumeCheck, PartsWhoseBytesWereLostAreFetchedAgain) {
    EXPECT_EQ(PartsToFetchAgain(file_, done_), std::vector<uint32_t>{});

    std::string damaged = content_;
    // Byte 1500 lies in part 1 (1000 to 1999); its length stays right, so only the CRC can tell.
    damaged[1500] ^= 1;   // part 1 changed
    damaged.resize(3500); // part 3 cut short
    TempFolder::WriteFile(file_, damaged);
    // Ascending part numbers, although done_ lists part 3 before part 1.
    EXPECT_EQ(PartsToFetchAgain(file_, done_), (std::vector<uint32_t>{1, 3}));

    // Zeros where the page cache lost a part (a hole in a sparse file).
    damaged = content_;
    std::fill(damaged.begin(), damaged.begin() + 1000, '\0');
    TempFolder::WriteFile(file_, damaged);
    EXPECT_EQ(PartsToFetchAgain(file_, done_), std::vector<uint32_t>{0});
}

TEST_F(ResumeCheck, RangesOutOfBoundsAndAMissingFileFetchAgain) {
    done_.push_back({7, -1, 10, 0});
    // Offset plus length would overflow int64_t here, so a bounds check cannot simply add them.
    done_.push_back({8, INT64_MAX, 10, 0});
    done_.push_back({9, 10, -5, 0});
    EXPECT_EQ(PartsToFetchAgain(file_, done_), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(PartsToFetchAgain(folder_ / "gone.bin", done_),
              (std::vector<uint32_t>{0, 1, 2, 3, 7, 8, 9}));
}

TEST_F(ResumeCheck, GivesTheRecordsThatMarkTheFailedPartsNotDone) {
    TQueueJournalState state;
    cJobAdded job{
        4, "job", "/dl", 0, {{"g", "a.bin", {{"<a>", 1, 1}, {"<b>", 2, 1}, {"<c>", 3, 1}}}}};
    ASSERT_TRUE(state.Apply(job));
    ASSERT_TRUE(state.Apply(cBinaryWorkFile{4, 0, file_}));
    // done_[1] is part 0, as SetUp adds the parts in the order 2, 0, 3, 1. Its CRC fits the bytes
    // at 0 but not those at 2000.
    ASSERT_TRUE(state.Apply(cArticleDone{4, 0, 0, done_[1].Crc, 0, 1000}));
    ASSERT_TRUE(state.Apply(cArticleDone{4, 0, 2, done_[1].Crc, 2000, 1000})); // wrong CRC
    const std::vector<cJournalRecord> records = ResumeCheckRecords(state);
    // Part 1 was never marked done, so it needs no record.
    ASSERT_EQ(records.size(), 1u);
    const auto& notDone = std::get<cArticleNotDone>(records[0]);
    EXPECT_EQ(notDone.Job, 4u);
    EXPECT_EQ(notDone.Binary, 0u);
    EXPECT_EQ(notDone.Part, 2u);
    ASSERT_TRUE(state.Apply(records[0]));
    EXPECT_FALSE(state.Jobs()[0]->Binaries[0].Parts[2].Done);
    EXPECT_TRUE(ResumeCheckRecords(state).empty());
}

// A part file is kept when it holds its recorded length and CRC, and no
// more; any other is fetched again, and goes.
TEST_F(ResumeCheck, PartFilesThatFailTheirCheckGoAndAreFetchedAgain) {
    TQueueJournalState state;
    cJobAdded job{4, "job", "/dl", 0, {{"g", "a.uue", {}}}};
    for (int p = 0; p < 5; ++p) {
        job.Binaries[0].Parts.push_back({"<p" + std::to_string(p) + ">", 0, 1});
    }
    ASSERT_TRUE(state.Apply(job));
    const uint32_t crc = Crc32(0, content_.data(), 1000);
    const std::string sound = folder_ / "dnl1.uue";
    const std::string longer = folder_ / "dnl2.uue";
    const std::string changed = folder_ / "dnl3.uue";
    TempFolder::WriteFile(sound, content_.substr(0, 1000));
    TempFolder::WriteFile(longer, content_.substr(0, 1001));
    // The right length, but shifted by one byte, so only the CRC tells.
    TempFolder::WriteFile(changed, content_.substr(1, 1000));
    // The last path is never written, so part 3 has a missing file; part 4 gets no kept file at
    // all.
    const std::string paths[] = {sound, longer, changed, folder_ / "dnl4.uue"};
    for (uint32_t p = 0; p < 4; ++p) {
        ASSERT_TRUE(state.Apply(cPartFileKept{4, 0, p, paths[p], 1000, crc}));
    }
    std::vector<uint32_t> dropped;
    for (const cJournalRecord& record : ResumeCheckRecords(state)) {
        const auto& kept = std::get<cPartFileKept>(record);
        // An empty path takes back the part's kept file.
        EXPECT_EQ(kept.Path, "");
        dropped.push_back(kept.Part);
        ASSERT_TRUE(state.Apply(record));
    }
    EXPECT_EQ(dropped, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::exists(sound));
    EXPECT_FALSE(std::filesystem::exists(longer));
    EXPECT_FALSE(std::filesystem::exists(changed));
    EXPECT_EQ(state.WorkFiles(), std::vector<std::string>{sound});
    EXPECT_TRUE(ResumeCheckRecords(state).empty());
}

} // namespace
