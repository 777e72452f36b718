// The filled parts of a candidate, kept inline for one part, sorted while
// sparse and as a table once dense: every order of filling gives the same
// answers, and copies and moves keep them.
#include "assembly/TPartSlots.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace {

// What slots filled with exactly these parts must answer.
void ExpectHolds(const TPartSlots& slots, int32_t partCount, const std::vector<int32_t>& filled) {
    // Part numbers start at 1, so one extra element lets each number serve as its own index;
    // element 0 stays unused.
    std::vector<bool> held(static_cast<size_t>(partCount) + 1);
    for (int32_t partNo : filled) {
        held[static_cast<size_t>(partNo)] = true;
    }
    EXPECT_EQ(slots.Filled(), static_cast<int32_t>(filled.size()));
    EXPECT_EQ(slots.IsComplete(), static_cast<int32_t>(filled.size()) == partCount);
    for (int32_t partNo = 1; partNo <= partCount; ++partNo) {
        EXPECT_EQ(slots.IsFilled(partNo), held[static_cast<size_t>(partNo)]) << "part " << partNo;
    }
    // The visit must give each part once in ascending order. The filled list is in filling order,
    // so a sorted copy is what it is compared with.
    std::vector<int32_t> visited;
    slots.ForEachFilled([&](int32_t partNo) { visited.push_back(partNo); });
    std::vector<int32_t> sorted = filled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(visited, sorted);
}

} // namespace

TEST(PartSlots, AnyFillingOrderGivesThePartsInPartOrder) {
    // The fixed seed makes orders 2 and 3 the same shuffles on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int32_t partCount : {1, 2, 3, 5, 8, 40, 1000}) {
        for (int order = 0; order < 4; ++order) {
            SCOPED_TRACE(testing::Message() << partCount << " parts, order " << order);
            std::vector<int32_t> parts(static_cast<size_t>(partCount));
            std::iota(parts.begin(), parts.end(), 1);
            if (order == 1) {
                std::reverse(parts.begin(), parts.end());
            } else if (order > 1) {
                std::shuffle(parts.begin(), parts.end(), rng);
            }
            TPartSlots slots(partCount);
            std::vector<int32_t> filled;
            for (int32_t partNo : parts) {
                slots.Fill(partNo, 10 * partNo, static_cast<uint32_t>(100 + partNo));
                filled.push_back(partNo);
                // A full check walks all partCount numbers, so it runs after the first three
                // fills, then at 97, 194 and so on, and once more at the end.
                if (filled.size() <= 3 || filled.size() % 97 == 0) {
                    ExpectHolds(slots, partCount, filled);
                }
            }
            ExpectHolds(slots, partCount, filled);
            // Part n was filled with post index 100 + n, so in part order the indices run 101, 102
            // and up, whatever order the filling took.
            std::vector<uint32_t> posts(static_cast<size_t>(partCount));
            std::iota(posts.begin(), posts.end(), 101u);
            EXPECT_EQ(slots.PostIndices(), posts);
            // Part n has size 10 * n, which sums to 10 * n * (n + 1) / 2: 30 for two parts,
            // 5005000 for a thousand.
            EXPECT_EQ(slots.TotalSize(), 10LL * partCount * (partCount + 1) / 2);
        }
    }
}

TEST(PartSlots, CopiesAndMovesKeepTheParts) {
    // One part (inline), a few (sorted), most of them (a table), and a count
    // far beyond what is held.
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> cases = {
        {2, {2}}, {300, {7, 3, 5}}, {6, {6, 1, 2, 4, 5}}, {2147483647, {2147483647, 1}}};
    for (const auto& [partCount, filled] : cases) {
        SCOPED_TRACE(testing::Message() << partCount << " parts, " << filled.size() << " held");
        TPartSlots original(partCount);
        for (int32_t partNo : filled) {
            original.Fill(partNo, 1, static_cast<uint32_t>(partNo));
        }
        TPartSlots copy(original);
        // Both assignment targets already hold parts, which the assignment has to drop along with
        // their old part count.
        TPartSlots assigned(3);
        assigned.Fill(1, 1, 1);
        assigned.Fill(2, 1, 2);
        assigned = copy;
        TPartSlots moved(std::move(copy));
        TPartSlots moveAssigned(5);
        moveAssigned.Fill(4, 1, 4);
        moveAssigned = std::move(moved);
        for (const TPartSlots* slots : {&original, &assigned, &moveAssigned}) {
            // ExpectHolds allocates and loops by partCount. With 2147483647 its int32_t counter
            // could not pass the end, so large counts compare post indices only.
            if (partCount < 100) {
                ExpectHolds(*slots, partCount, filled);
            }
            EXPECT_EQ(slots->PostIndices(), original.PostIndices());
        }
        // A copy is filled apart from its original.
        int32_t missing = 1;
        // Finds the lowest gap: 1 for {7, 3, 5}, 3 for {6, 1, 2, 4, 5}. Each case leaves at least
        // one part open, so the loop ends.
        while (original.IsFilled(missing)) {
            ++missing;
        }
        assigned.Fill(missing, 1, static_cast<uint32_t>(missing));
        EXPECT_FALSE(original.IsFilled(missing));
        EXPECT_TRUE(assigned.IsFilled(missing));
    }
}
