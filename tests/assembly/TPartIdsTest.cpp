// A row's message-ids share one block with their offsets: growing past what
// was reserved, copies and moves must keep every id, empty ones included.
#include "assembly/TPartIds.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> SomeIds(size_t count) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < count; ++i) {
        // Every seventh part has no usable id; lengths vary.
        ids.push_back(i % 7 == 3
                          ? std::string()
                          : "<" + std::string(i % 50, 'x') + std::to_string(i) + "@example.com>");
    }
    return ids;
}

TEST(AssemblyPartIds, GrowsPastItsReserveAndKeepsEveryId) {
    for (const size_t reserved : {size_t{0}, size_t{2}, size_t{1000}}) {
        const std::vector<std::string> ids = SomeIds(300);
        TPartIds partIds;
        partIds.reserve(reserved, reserved * 3);
        for (const std::string& id : ids) {
            partIds.push_back(id);
        }
        ASSERT_EQ(partIds.size(), ids.size());
        EXPECT_EQ(partIds.ToVector(), ids) << "reserved " << reserved;
        EXPECT_EQ(partIds[3], "");
        EXPECT_GE(partIds.HeapBytes(), ids.size() * sizeof(uint32_t));
    }
}

TEST(AssemblyPartIds, CopiesAndMovesKeepTheIds) {
    const TPartIds original(SomeIds(40));
    TPartIds copy = original;
    EXPECT_EQ(copy, original);
    copy.push_back("<one.more@example.com>");
    EXPECT_NE(copy, original);
    EXPECT_EQ(original.ToVector(), SomeIds(40));

    TPartIds moved = std::move(copy);
    EXPECT_EQ(moved.size(), 41u);
    EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from row is empty
    EXPECT_EQ(copy.HeapBytes(), 0u);
    copy = moved;
    EXPECT_EQ(copy, moved);
    EXPECT_EQ(TPartIds(), TPartIds(std::vector<std::string>{}));
    EXPECT_NE(TPartIds{""}, TPartIds());
}

// Borrowed ids read the lender's texts for as long as any copy lives, even
// after whoever lent them has let go; they compare equal to copied ones and
// are copied on the first change.
TEST(AssemblyPartIds, BorrowedIdsKeepTheirLenderAlive) {
    const std::vector<std::string> ids = SomeIds(20);
    auto texts = std::make_shared<std::vector<std::string>>(ids);
    const std::weak_ptr<std::vector<std::string>> watched = texts;
    TPartIds borrowed;
    borrowed.Borrow(texts, ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!ids[i].empty()) {
            borrowed.SetBorrowed(i, (*texts)[i]);
        }
    }
    texts.reset();
    TPartIds copy = borrowed;
    borrowed = TPartIds();
    ASSERT_FALSE(watched.expired());
    EXPECT_TRUE(copy.Borrowed());
    EXPECT_EQ(copy, TPartIds(ids));
    EXPECT_EQ(copy.ToVector(), ids);

    TPartIds grown = copy;
    grown.push_back("<one.more@example.com>");
    EXPECT_FALSE(grown.Borrowed());
    EXPECT_EQ(grown.size(), ids.size() + 1);
    EXPECT_EQ(grown[0], ids[0]);
    copy = TPartIds();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(grown[ids.size() - 1], ids.back());

    TPartIds tooLong;
    tooLong.Borrow(std::make_shared<int>(0), 1);
    EXPECT_THROW(tooLong.SetBorrowed(0, std::string(TPartIds::kLongestBorrowed + 1, 'x')),
                 std::length_error);
}

} // namespace
