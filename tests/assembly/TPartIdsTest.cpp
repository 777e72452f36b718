// A row's message-ids share one block with their offsets: growing past what
// was reserved, copies and moves must keep every id, empty ones included.
#include "assembly/TPartIds.h"

#include <gtest/gtest.h>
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

} // namespace
