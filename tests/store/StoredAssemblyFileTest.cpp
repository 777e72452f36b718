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

namespace {

using namespace StoredAssemblyFile;

constexpr uint64_t kState = 0x1234;
// What the cache file holds, as mapped: an author and two message-ids.
const std::string kCacheText = "....Poster <p@example.net>....<1@x><2@x>";

std::string WriteOne(const std::string& folder, uint64_t idAt) {
    const std::string file = (std::filesystem::path(folder) / "Headers.cache.rows").string();
    TWriter writer(100, 200, 50);
    writer.AddRow("a.jpg (1/2)", 4, 22, 46000.25, 2);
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
