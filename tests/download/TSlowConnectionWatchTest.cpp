// The watch that names the connection crawling while the others run.
#include "download/TSlowConnectionWatch.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Connections that each receive perSecond bytes a second for 10 s (a
// negative figure: not busy), sampled every 100 ms, then one more sample:
// the connections the watch named at the end of the period.
std::vector<std::size_t> SlowAfterOnePeriod(const std::vector<int64_t>& perSecond,
                                            const std::vector<bool>& heldBack = {}) {
    TSlowConnectionWatch watch(milliseconds(10000), 0.05);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    std::vector<cConnectionGauge> gauges(perSecond.size());
    std::vector<std::size_t> named;
    for (int tick = 0; tick <= 100; ++tick) {
        for (std::size_t i = 0; i < gauges.size(); ++i) {
            gauges[i].Busy = perSecond[i] >= 0;
            gauges[i].HeldBack = i < heldBack.size() && heldBack[i];
            if (tick > 0 && perSecond[i] > 0) {
                gauges[i].Bytes += perSecond[i] / 10;
            }
        }
        const std::vector<std::size_t> slow = watch.Sample(now, gauges);
        named.insert(named.end(), slow.begin(), slow.end());
        now += milliseconds(100);
    }
    return named;
}

} // namespace

TEST(SlowConnectionWatch, NamesOnlyAConnectionFarBelowTheOthers) {
    using Named = std::vector<std::size_t>;
    // Three at 4 MB/s and one trickling: the trickler.
    EXPECT_EQ(SlowAfterOnePeriod({4000000, 4000000, 4000000, 10}), Named{3});
    // One that receives nothing at all while busy.
    EXPECT_EQ(SlowAfterOnePeriod({4000000, 0}), Named{1});
    // Uneven but none far below: nobody.
    EXPECT_EQ(SlowAfterOnePeriod({4000000, 1000000, 400000}), Named{});
    // Alone, or the others idle: nothing to compare with.
    EXPECT_EQ(SlowAfterOnePeriod({10}), Named{});
    EXPECT_EQ(SlowAfterOnePeriod({-1, -1, 10}), Named{});
    // Held back by a rate limit: that time is not the server's.
    EXPECT_EQ(SlowAfterOnePeriod({4000000, 4000000, 10}, {false, false, true}), Named{});
}
