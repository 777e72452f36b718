// The candidate order against a plain sorted list: random adds, fills,
// removals and moves of the last candidate, with blocks small enough that
// counting, splitting and merging all happen.
#include "assembly/TCandidateOrder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>

// Each step picks a part number and looks for the first candidate lacking it. If none does, a new
// candidate is added; otherwise that candidate takes the part, and leaves once all four are
// filled.
TEST(CandidateOrder, FirstLackingMatchesAWalkOverEveryCandidate) {
    for (size_t blockSize : {2u, 3u, 8u}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "block " << blockSize << " seed " << seed);
            std::mt19937 rng(seed);
            constexpr int32_t kParts = 4;
            std::map<int32_t, TPartSlots> open; // position -> parts; the plain model
            TCandidateOrder order(blockSize);
            // The parts live in the model and are looked up by position, so a lookup of a position
            // no longer open throws from at().
            const TCandidateOrder::PartsAt partsAt = [&](int32_t p) -> const TPartSlots& {
                return open.at(p);
            };
            // Open positions stay dense, 0 to next - 1, because a gap left by a removal is filled
            // from the end.
            int32_t next = 0;
            for (int step = 0; step < 600; ++step) {
                const int32_t partNo = 1 + static_cast<int32_t>(rng() % kParts);
                int32_t expected = -1;
                // The map walks positions in ascending order, so the first hit is the lowest one;
                // -1 stands when nobody lacks the part.
                for (const auto& [position, parts] : open) {
                    if (!parts.IsFilled(partNo)) {
                        expected = position;
                        break;
                    }
                }
                const int32_t found = order.FirstLacking(
                    partNo, [&](int32_t p) { return !open.at(p).IsFilled(partNo); });
                ASSERT_EQ(found, expected) << "step " << step;
                if (found < 0) {
                    TPartSlots parts(kParts);
                    // One of four parts is filled, so a new candidate can't be complete yet.
                    parts.Fill(partNo, 1, 1);
                    open.emplace(next, parts);
                    order.Add(next, open.at(next), partsAt);
                    ++next;
                    continue;
                }
                open.at(found).Fill(partNo, 1, 1);
                order.CountPart(found, partNo);
                if (!open.at(found).IsComplete()) {
                    continue;
                }
                // Completed: it leaves, and the last candidate takes its place.
                order.Remove(found, open.at(found));
                // Erased only after Remove has been handed the parts stored here.
                open.erase(found);
                // With positions 0 to 4 and 2 completed, 4 moves to 2 and next becomes 4. With 4
                // completed, last is 3 and nothing moves.
                const int32_t last = open.empty() ? -1 : open.rbegin()->first;
                if (last > found) {
                    // A copy, since erasing the map entry destroys the original.
                    TPartSlots moved = open.at(last);
                    order.Remove(last, moved);
                    open.erase(last);
                    open.emplace(found, moved);
                    order.Add(found, open.at(found), partsAt);
                }
                next = open.empty() ? 0 : open.rbegin()->first + 1;
                ASSERT_EQ(order.Size(), open.size());
            }
        }
    }
}
