#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// One speed limit for every download together (bytes per second, 0 for
// none), shared by the connections of every server: a token bucket that
// hands out bytes in the order they were asked for, so a connection that
// has waited longest is served first and each busy connection gets an
// equal share, whatever its server's speed.
//
// A connection asks for ChunkBytes before it reads that many (Acquire), so
// the cost is one call per chunk, not per read, and no wait at all while
// the bucket holds bytes. The bucket keeps at most a tenth of a second of
// unused bytes (and one chunk at least): an idle spell does not buy a
// burst past the limit.
//
// Reserve and ReadyAt are the bucket without a wait: they take the time
// from the clock given (a test drives a virtual one); Acquire waits on the
// real steady clock, so it needs a clock that follows it.
class TRateLimit {
  public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using NowFunction = std::function<TimePoint()>;

    explicit TRateLimit(int64_t bytesPerSecond = 0, NowFunction now = Clock::now);
    TRateLimit(const TRateLimit&) = delete;
    TRateLimit& operator=(const TRateLimit&) = delete;

    // May be changed while connections wait: they are timed anew at once.
    void SetLimit(int64_t bytesPerSecond);
    int64_t Limit() const;
    // What a connection asks for at a time: a 64th of a second of the
    // limit, between 4 and 64 KB, so that even a low limit shared by many
    // connections keeps each one's wait short.
    int64_t ChunkBytes() const;

    // Takes bytes from the bucket behind every earlier request and returns
    // a ticket: the bytes may be read once ReadyAt(ticket) has come.
    uint64_t Reserve(int64_t bytes);
    TimePoint ReadyAt(uint64_t ticket) const;
    // Returns bytes asked for but not read (a reply shorter than its
    // chunk): they count as paid, so the requests behind are served sooner
    // and small replies still get the whole limit.
    void GiveBack(int64_t bytes);
    // Every byte asked for so far.
    uint64_t ReservedBytes() const;

    // Reserve, then wait until the bytes are there (true), or stop is set
    // (false; looked at every 50 ms and at each Wake).
    bool Acquire(int64_t bytes, const std::atomic<bool>& stop);
    // Wakes every Acquire to look at its stop flag.
    void Wake();

  private:
    double PaidBy(TimePoint now) const; // lock held
    void Anchor(TimePoint now);         // lock held
    TimePoint ReadyAtLocked(uint64_t ticket) const;

    NowFunction now_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int64_t rate_ = 0;
    double burst_ = 0;
    // Bytes handed out so far; a ticket is this total after its request.
    uint64_t reserved_ = 0;
    // The bucket has paid anchorPaid_ bytes at anchorTime_, and rate_ a
    // second since.
    double anchorPaid_ = 0;
    TimePoint anchorTime_;
};
