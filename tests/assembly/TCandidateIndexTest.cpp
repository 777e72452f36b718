// The candidate index against a plain map: random adds and removals, with
// hashes drawn from a handful of values so that probe runs form, wrap round
// the table's end and are broken by removals in their middle.
#include "assembly/TCandidateIndex.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <utility>

TEST(CandidateIndex, FindsWhatIsListedThroughCollisionsRemovalsAndGrowth) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        using cKey = std::pair<std::string, int32_t>;
        std::map<cKey, cCandidateEntry*> listed;
        std::map<cKey, size_t> hashOf;
        TCandidateIndex index;
        const size_t hashes = 1 + seed % 5; // 1: every key collides
        for (int step = 0; step < 3000; ++step) {
            // Few templates, two part counts: the same text with another count is another key.
            const cKey key{"file" + std::to_string(rng() % 150) + ".rar (%d/4)",
                           1 + static_cast<int32_t>(rng() % 2)};
            if (!hashOf.contains(key)) {
                hashOf[key] = static_cast<size_t>(rng() % hashes) * 0x1000003;
            }
            const size_t hash = hashOf[key];
            const auto found = listed.find(key);
            cCandidateEntry* entry = index.Find(key.first, key.second, hash);
            ASSERT_EQ(entry, found == listed.end() ? nullptr : found->second) << "step " << step;
            if (entry == nullptr) {
                entry = index.Add(key.first, key.second, hash);
                ASSERT_EQ(entry->Key.Template, key.first);
                ASSERT_EQ(entry->Key.PartCount, key.second);
                ASSERT_TRUE(entry->Order.Empty());
                listed[key] = entry;
            } else if (rng() % 3 != 0) {
                index.Remove(entry);
                listed.erase(key);
            }
            ASSERT_EQ(index.Size(), listed.size());
        }
        // Every listed key is still found, at the address handed out.
        for (const auto& [key, entry] : listed) {
            EXPECT_EQ(index.Find(key.first, key.second, hashOf[key]), entry);
        }
        index.Clear();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_EQ(index.Find(listed.begin()->first.first, listed.begin()->first.second,
                             hashOf[listed.begin()->first]),
                  nullptr);
    }
}

// A byte the hash does not read would make every template differing only
// there share a probe run: each length's texts differ from one another at
// every position, and one part count from the next.
TEST(CandidateIndex, HashReadsEveryByteAndThePartCount) {
    for (size_t length = 1; length <= 70; ++length) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const std::string base(length, 'a');
        const size_t hash = TCandidateIndex::HashOf(base, 5);
        EXPECT_NE(hash, TCandidateIndex::HashOf(base, 6));
        EXPECT_NE(hash, TCandidateIndex::HashOf(base.substr(1), 5));
        for (size_t at = 0; at < length; ++at) {
            std::string changed = base;
            changed[at] = 'b';
            EXPECT_NE(hash, TCandidateIndex::HashOf(changed, 5)) << "byte " << at;
        }
    }
}
