// The file that keeps a cache's last assembly: what is written reads back,
// a file made from another state of the cache is passed by, and a file whose
// checksum holds but whose places lie outside the cache stops the reading
// instead of reading outside the mapping.
#include "store/StoredAssemblyFile.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace StoredAssemblyFile;

constexpr uint64_t kState = 0x1234;
// What the cache file holds, as mapped: an author and two message-ids.
const std::string kCacheText = "....Poster <p@example.net>....<1@x><2@x>";

std::string WriteOne(const std::string& folder, uint64_t idAt) {
    const std::string file = (std::filesystem::path(folder) / "Headers.cache.rows").string();
    TWriter writer(100, 200, 50);
    writer.AddRow("a.jpg (1/2)", 4, 22, 46000.25, 2, 0);
    writer.AddPart(120, idAt, 5, 4000);
    writer.AddPart(118, 35, 5, 3000);
    std::string message;
    EXPECT_TRUE(writer.Write(file, kState, message)) << message;
    return file;
}

} // namespace

TEST(StoredAssemblyFile, ReadsBackWhatWasWritten) {
    TempFolder folder;
    const std::string file = WriteOne(folder.Path(), 30);
    TReader reader;
    ASSERT_TRUE(reader.Open(file, kState, kCacheText));
    EXPECT_EQ(reader.Low(), 100);
    EXPECT_EQ(reader.High(), 200);
    EXPECT_EQ(reader.Posts(), 50u);
    ASSERT_EQ(reader.Rows(), 1u);
    const cRowHead row = reader.NextRow();
    EXPECT_EQ(row.Caption, "a.jpg (1/2)");
    EXPECT_EQ(row.Author, "Poster <p@example.net>");
    EXPECT_EQ(row.Date, 46000.25);
    ASSERT_EQ(row.Parts, 2u);
    const cPart first = reader.NextPart();
    const cPart second = reader.NextPart();
    EXPECT_EQ(first.ArticleNo, 120);
    EXPECT_EQ(first.MessageId, "<1@x>");
    EXPECT_EQ(first.Size, 4000);
    EXPECT_EQ(second.ArticleNo, 118);
    EXPECT_EQ(second.MessageId, "<2@x>");

    TReader other;
    EXPECT_FALSE(other.Open(file, kState + 1, kCacheText)) << "made from another state";
    EXPECT_FALSE(other.Open(file + ".none", kState, kCacheText));
}

TEST(StoredAssemblyFile, PlacesOutsideTheCacheStopTheReading) {
    TempFolder folder;
    const std::string file = WriteOne(folder.Path(), kCacheText.size() - 2);
    TReader reader;
    ASSERT_TRUE(reader.Open(file, kState, kCacheText));
    reader.NextRow();
    EXPECT_THROW(reader.NextPart(), std::runtime_error);
}

// A file missing parts is kept after the complete ones, its gaps as runs:
// parts 1, 4 and 6 of six seen, so runs of two and one lie between them.
TEST(StoredAssemblyFile, RowsMissingPartsReadBackWithTheirGaps) {
    TempFolder folder;
    const std::string file = (std::filesystem::path(folder.Path()) / "Headers.cache.rows").string();
    TWriter writer(100, 200, 50);
    writer.AddRow("a.jpg (1/1)", 4, 22, 46000.25, 1, 0);
    writer.AddPart(120, 30, 5, 4000);
    writer.AddRow("b.bin (1/6)", 4, 22, 46000.5, 6, 3);
    writer.AddPart(130, 35, 5, 10);
    writer.AddMissing();
    writer.AddMissing();
    writer.AddPart(133, 0, 0, 40);
    writer.AddMissing();
    writer.AddPart(135, 0, 0, 60);
    std::string message;
    ASSERT_TRUE(writer.Write(file, kState, message)) << message;

    TReader reader;
    ASSERT_TRUE(reader.Open(file, kState, kCacheText));
    EXPECT_EQ(reader.Rows(), 2u);
    EXPECT_EQ(reader.CompleteRows(), 1u);
    EXPECT_EQ(reader.NextRow().Missing, 0u);
    EXPECT_EQ(reader.NextPart().ArticleNo, 120);
    const cRowHead row = reader.NextRow();
    ASSERT_EQ(row.Parts, 6u);
    EXPECT_EQ(row.Missing, 3u);
    std::vector<int64_t> articles;
    std::vector<int32_t> sizes;
    for (uint64_t part = 0; part < row.Parts; ++part) {
        const cPart read = reader.NextPart();
        articles.push_back(read.ArticleNo);
        sizes.push_back(read.Size);
        EXPECT_EQ(read.MessageId.empty(), part != 0) << part;
    }
    EXPECT_EQ(articles, (std::vector<int64_t>{130, 0, 0, 133, 0, 135}));
    EXPECT_EQ(sizes, (std::vector<int32_t>{10, 0, 0, 40, 0, 60}));
}

// A row that announces more gaps than its runs hold, or a row missing parts
// among those the header lists as complete, stops the reading.
TEST(StoredAssemblyFile, GapsThatDisagreeStopTheReading) {
    TempFolder folder;
    const std::string file = (std::filesystem::path(folder.Path()) / "Headers.cache.rows").string();
    for (const bool gapFirst : {false, true}) {
        TWriter writer(100, 200, 50);
        if (gapFirst) {
            // A whole row after it makes both count as complete.
            writer.AddRow("b (1/3)", 4, 22, 1, 3, 1);
            writer.AddPart(130, 0, 0, 1);
            writer.AddMissing();
            writer.AddPart(132, 0, 0, 1);
            writer.AddRow("a (1/1)", 4, 22, 1, 1, 0);
            writer.AddPart(140, 0, 0, 1);
        } else {
            writer.AddRow("b (1/3)", 4, 22, 1, 3, 2); // but one gap only
            writer.AddPart(130, 0, 0, 1);
            writer.AddMissing();
            writer.AddPart(132, 0, 0, 1);
        }
        std::string message;
        ASSERT_TRUE(writer.Write(file, kState, message)) << message;
        TReader reader;
        ASSERT_TRUE(reader.Open(file, kState, kCacheText));
        EXPECT_THROW(
            {
                for (uint64_t r = 0; r < reader.Rows(); ++r) {
                    const cRowHead row = reader.NextRow();
                    for (uint64_t part = 0; part < row.Parts; ++part) {
                        reader.NextPart();
                    }
                }
            },
            std::runtime_error)
            << gapFirst;
    }
}
