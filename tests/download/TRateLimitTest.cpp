#include "download/TRateLimit.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using TimePoint = TRateLimit::TimePoint;

// Connections sharing one limit on a virtual clock: each asks for a chunk,
// waits until the bucket grants it, reads it at its own link's speed, and
// asks again. Every event happens in time order.
class TRateSimulation {
  public:
    explicit TRateSimulation(int64_t limit, std::vector<double> linkBytesPerSecond)
        : limit_(limit, [this] { return now_; }) {
        for (double link : linkBytesPerSecond) {
            takers_.push_back({link, now_, 0});
        }
    }
    TRateLimit& Limit() { return limit_; }
    TimePoint Now() const { return now_; }

    // Runs until the virtual clock passes until.
    void RunUntil(TimePoint until) {
        for (;;) {
            auto next = std::min_element(takers_.begin(), takers_.end(),
                                         [](auto& a, auto& b) { return a.AskAt < b.AskAt; });
            if (next->AskAt > until) {
                now_ = until;
                return;
            }
            now_ = next->AskAt;
            const int64_t chunk = limit_.ChunkBytes();
            const TimePoint ready = limit_.ReadyAt(limit_.Reserve(chunk));
            const auto reading = std::chrono::duration_cast<TRateLimit::Clock::duration>(
                std::chrono::duration<double>(static_cast<double>(chunk) / next->Link));
            next->AskAt = std::max(ready, now_) + reading;
            if (next->AskAt <= until) {
                next->Bytes += chunk;
            }
        }
    }
    std::vector<int64_t> TakeBytes() {
        std::vector<int64_t> bytes;
        for (auto& taker : takers_) {
            bytes.push_back(std::exchange(taker.Bytes, 0));
        }
        return bytes;
    }

  private:
    struct cTaker {
        double Link;
        TimePoint AskAt;
        int64_t Bytes;
    };
    TimePoint now_ = TimePoint{} + 1h;
    TRateLimit limit_;
    std::vector<cTaker> takers_;
};

void ExpectRateAndFairShare(const std::vector<int64_t>& bytes, double limit, double seconds) {
    int64_t total = 0;
    for (int64_t b : bytes) {
        total += b;
    }
    const double rate = static_cast<double>(total) / seconds;
    EXPECT_NEAR(rate, limit, 0.05 * limit);
    const double fairShare = static_cast<double>(total) / static_cast<double>(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_GE(static_cast<double>(bytes[i]), fairShare / 2) << "taker " << i;
    }
}

// Eight connections of very different speeds, every one faster than its
// share: the limit holds, and none is starved by the fast ones.
TEST(RateLimit, EightConnectionsShareTheLimitFairly) {
    const std::vector<double> links = {6e6, 8e6, 10e6, 15e6, 20e6, 40e6, 80e6, 200e6};
    TRateSimulation simulation(20'000'000, links);
    const TimePoint start = simulation.Now();
    simulation.RunUntil(start + 10s);
    ExpectRateAndFairShare(simulation.TakeBytes(), 20e6, 10);

    // Lowered while they run: the new limit holds from then on.
    simulation.Limit().SetLimit(5'000'000);
    simulation.RunUntil(start + 20s);
    ExpectRateAndFairShare(simulation.TakeBytes(), 5e6, 10);
}

// Asking in turn, the one that asked first is served first, however large
// a later request.
TEST(RateLimit, RequestsAreServedInTheOrderTheyCame) {
    TimePoint now = TimePoint{} + 1h;
    TRateLimit limit(1'000'000, [&] { return now; });
    const uint64_t first = limit.Reserve(64 * 1024);
    const uint64_t second = limit.Reserve(64 * 1024);
    const uint64_t third = limit.Reserve(1);
    EXPECT_LT(limit.ReadyAt(first), limit.ReadyAt(second));
    EXPECT_LT(limit.ReadyAt(second), limit.ReadyAt(third));
    EXPECT_NEAR(std::chrono::duration<double>(limit.ReadyAt(second) - now).count(), 0.131, 0.001);
}

// No limit: never a wait. An idle spell leaves at most a tenth of a second
// (and one chunk at least) to take at once.
TEST(RateLimit, NoLimitNeverWaitsAndIdleTimeBuysOnlyASmallBurst) {
    TimePoint now = TimePoint{} + 1h;
    TRateLimit limit(0, [&] { return now; });
    for (int i = 0; i < 100; ++i) {
        EXPECT_LE(limit.ReadyAt(limit.Reserve(1 << 20)), now);
    }
    limit.SetLimit(1'000'000);
    EXPECT_EQ(limit.ChunkBytes(), 15625);
    now += 60s;
    EXPECT_LE(limit.ReadyAt(limit.Reserve(100'000)), now);
    EXPECT_GT(limit.ReadyAt(limit.Reserve(10'000)), now);
}

// On the real clock: a connection waiting far behind is let go at once
// when the limit is lifted, and when its run stops.
TEST(RateLimit, AWaitEndsWhenTheLimitIsLiftedOrTheRunStops) {
    TRateLimit limit(1);
    std::atomic<bool> stop{false};
    bool granted = false;
    std::thread lifted([&] { granted = limit.Acquire(1'000'000, stop); });
    limit.SetLimit(0);
    lifted.join();
    EXPECT_TRUE(granted);

    limit.SetLimit(1);
    std::thread stopped([&] { granted = limit.Acquire(1'000'000, stop); });
    stop = true;
    limit.Wake();
    stopped.join();
    EXPECT_FALSE(granted);
}

} // namespace

// Replies much smaller than a chunk give the unread rest back: a run of
// 2 KB articles still goes at the limit, not at an eighth of it.
TEST(RateLimit, SmallRepliesGiveBackWhatTheyDidNotRead) {
    TimePoint now{};
    const int64_t rate = 1 << 20;
    TRateLimit limit(rate, [&now] { return now; });
    const int64_t chunk = limit.ChunkBytes();
    ASSERT_EQ(chunk, 16 * 1024);
    const int64_t article = 2048;
    int64_t read = 0;
    while (now < TimePoint{} + 1s) {
        now = std::max(now, limit.ReadyAt(limit.Reserve(chunk)));
        read += article;
        limit.GiveBack(chunk - article);
    }
    EXPECT_GE(read, rate * 9 / 10);
    EXPECT_LE(read, rate * 11 / 10 + chunk);
}
