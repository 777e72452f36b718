// The pipeline depth a connection picks from its measured round trip.
#include "download/TPipelineDepth.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(PipelineDepth, CoversTheRoundTripWithinItsBounds) {
    struct cCase {
        const char* Name;
        std::chrono::nanoseconds RoundTrip, Transfer;
        int Maximum, Expected;
    };
    const cCase cases[] = {
        // 40 ms away, 750 KB parts at 10 MB/s: one request ahead would do,
        // and the initial depth stays.
        {"far, large parts", milliseconds(40), milliseconds(75), 16, 4},
        // 100 ms away, small parts received in 8 ms each: 13 to cover it.
        {"far, small parts", milliseconds(100), milliseconds(8), 16, 14},
        {"bounded above", milliseconds(100), microseconds(100), 16, 16},
        {"near", microseconds(50), milliseconds(1), 16, 4},
        {"replies in one read", milliseconds(1), std::chrono::nanoseconds(0), 16, 16},
        {"a maximum of one", milliseconds(40), milliseconds(1), 1, 1},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPipelineDepth depth(4, c.Maximum);
        depth.RoundTrip(c.RoundTrip);
        depth.Transfer(c.Transfer);
        EXPECT_EQ(depth.Depth(), c.Expected);
    }
}

TEST(PipelineDepth, KeepsTheInitialDepthUntilBothAreMeasuredAndSmoothsSamples) {
    TPipelineDepth depth(4, 16);
    depth.RoundTrip(milliseconds(100));
    EXPECT_EQ(depth.Depth(), 4);
    depth.Transfer(milliseconds(10));
    EXPECT_EQ(depth.Depth(), 11);
    // A slower reply moves the figure a quarter of the way: 12.5 ms, so
    // 8 + 1 (the sample alone would give 5 + 1).
    depth.Transfer(milliseconds(20));
    EXPECT_EQ(depth.Depth(), 9);
}

} // namespace
