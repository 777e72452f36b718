// Whether a release's recovery makes up for the articles the servers lack:
// the blocks the missing byte ranges cost, and where a missing part lies.
#include "postprocess/RecoveryEstimate.h"

#include <gtest/gtest.h>

TEST(RecoveryEstimate, BlocksLostAgainstRecoveryAvailable) {
    constexpr uint64_t kBlock = 8192;
    struct {
        const char* Name;
        cRecoveryInputs Inputs;
        bool Recoverable;
        uint64_t Needed;
        const char* Text;
    } const cases[] = {
        {"nothing missing",
         {kBlock, {{65536, {}}}, {4}, {}},
         true,
         0,
         "complete: 4 recovery blocks available"},
        {"a range on block bounds",
         {kBlock, {{65536, {{16384, 32768}}}}, {4}, {}},
         true,
         2,
         "recoverable: needs 2 blocks, 4 available"},
        // One byte over a bound costs the block it reaches into.
        {"a range across bounds",
         {kBlock, {{65536, {{16383, 32769}}}}, {1, 2}, {}},
         false,
         4,
         "not recoverable: needs 4 blocks, 3 available"},
        // Ranges over the same blocks count them once; a range past the
        // end stops at it, and the short last block counts as one.
        {"overlapping and past the end",
         {kBlock, {{20000, {{0, 100}, {50, 8200}, {19000, 90000}}}}, {8}, {}},
         true,
         3,
         "recoverable: needs 3 blocks, 8 available"},
        // A file never posted loses all its blocks, in another file's set.
        {"a file not posted",
         {kBlock, {{65536, {}}, {40000, {{0, 40000}}}}, {2, 2}, {}},
         false,
         5,
         "not recoverable: needs 5 blocks, 4 available"},
        {"an empty range and an empty file",
         {kBlock, {{65536, {{100, 100}}}, {0, {{0, 10}}}}, {}, {}},
         true,
         0,
         "complete: 0 recovery blocks available"},
        // A file outside the set that lacks articles: no recovery helps it.
        {"a file outside the set",
         {kBlock, {{65536, {{0, 1}}}}, {4}, {"x.nfo"}},
         false,
         1,
         "not recoverable: needs 1 block, 4 available; x.nfo is not in the par2 set"},
        {"files outside the set",
         {kBlock, {}, {4}, {"x.nfo", "x.sfv", "x.jpg"}},
         false,
         0,
         "not recoverable: needs 0 blocks, 4 available; x.nfo and 2 more files are not in the "
         "par2 set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const cRecoveryVerdict verdict = JudgeRecovery(c.Inputs);
        EXPECT_TRUE(verdict.Judged);
        EXPECT_EQ(verdict.Recoverable, c.Recoverable);
        EXPECT_EQ(verdict.Needed, c.Needed);
        EXPECT_EQ(verdict.Text, c.Text);
    }
    EXPECT_FALSE(JudgeRecovery({0, {{100, {{0, 10}}}}, {1}, {}}).Judged);
}

TEST(RecoveryEstimate, MissingPartLiesWhereItCan) {
    struct {
        const char* Name;
        uint64_t Length;
        std::size_t Part;
        std::size_t Parts;
        std::vector<int32_t> ArticleBytes;
        cByteRange Truth; // where the part really lies
    } const cases[] = {
        // Parts of 1000 bytes, the last of 500; the articles' counts carry
        // headers and escapes.
        {"first part", 3500, 1, 4, {1100, 1100, 1100, 560}, {0, 1000}},
        {"a middle part", 3500, 3, 4, {1100, 1100, 1100, 560}, {2000, 3000}},
        {"the last part", 3500, 4, 4, {1100, 1100, 1100, 560}, {3000, 3500}},
        // The counts say nothing (an NZB file with one figure for all): the
        // bounds alone, which hold whatever the part size.
        {"counts all alike", 3500, 3, 4, {1100, 1100, 1100, 1100}, {2000, 3000}},
        {"no counts", 3500, 2, 4, {}, {1000, 2000}},
        {"one part", 3500, 1, 1, {4000}, {0, 3500}},
        // Many parts: the widening stays within a part or so.
        {"part 90 of 100", 99 * 700000 + 1000, 90, 100, {}, {89 * 700000, 90 * 700000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<int32_t> bytes = c.ArticleBytes;
        if (bytes.empty() && c.Parts == 100) {
            bytes.assign(99, 710000);
            bytes.push_back(1600);
        }
        const cByteRange range = EstimatedPartRange(c.Length, c.Part, c.Parts, bytes);
        EXPECT_LE(range.Begin, c.Truth.Begin);
        EXPECT_GE(range.End, c.Truth.End);
        EXPECT_LE(range.End, c.Length);
        // Never much wider than a part and a half.
        const uint64_t part = c.Truth.End - c.Truth.Begin;
        EXPECT_LE(range.End - range.Begin, part * 2 + 1) << range.Begin << "-" << range.End;
    }
    // Out of range part numbers: the whole file.
    const cByteRange whole = EstimatedPartRange(3500, 5, 4, {});
    EXPECT_EQ(whole.Begin, 0u);
    EXPECT_EQ(whole.End, 3500u);
}
