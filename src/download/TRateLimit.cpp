/*
 * Paces bytes with two running totals: those asked for, and those the rate has paid since an
 * anchor moment. A request's ticket is the first total just after it, and it is ready once the
 * second reaches that number. A new rate or returned bytes first move the anchor to now, then wake
 * the waiters, which work out their time again.
 */
#include "download/TRateLimit.h"

#include <algorithm>

namespace {

constexpr int64_t kMinChunk = 4 * 1024;
constexpr int64_t kMaxChunk = 64 * 1024;
constexpr std::chrono::milliseconds kStopLook{50};

double BurstOf(int64_t rate) {
    // At 1,000,000 bytes a second the burst is 100,000; at 100,000 a tenth would be 10,000, so the
    // largest chunk, 65,536, applies instead.
    return std::max<double>(static_cast<double>(rate) / 10.0, kMaxChunk);
}

} // namespace

TRateLimit::TRateLimit(int64_t bytesPerSecond, NowFunction now) : now_(std::move(now)) {
    rate_ = std::max<int64_t>(bytesPerSecond, 0);
    burst_ = BurstOf(rate_);
    anchorTime_ = now_();
}

double TRateLimit::PaidBy(TimePoint now) const {
    if (rate_ == 0) {
        // Without a limit everything asked for counts as paid, so a limit set later starts with
        // neither debt nor credit.
        return static_cast<double>(reserved_);
    }
    const std::chrono::duration<double> since = now - anchorTime_;
    return anchorPaid_ + static_cast<double>(rate_) * since.count();
}

// Moves the anchor to now, keeping no more unused bytes than the burst.
void TRateLimit::Anchor(TimePoint now) {
    anchorPaid_ = std::min(PaidBy(now), static_cast<double>(reserved_) + burst_);
    anchorTime_ = now;
}

void TRateLimit::SetLimit(int64_t bytesPerSecond) {
    {
        std::lock_guard lock(mutex_);
        // Settled before rate_ changes: afterwards, the time already elapsed would be counted at
        // the new rate.
        Anchor(now_());
        rate_ = std::max<int64_t>(bytesPerSecond, 0);
        burst_ = BurstOf(rate_);
    }
    changed_.notify_all();
}

int64_t TRateLimit::Limit() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

int64_t TRateLimit::ChunkBytes() const {
    std::lock_guard lock(mutex_);
    return rate_ == 0 ? kMaxChunk : std::clamp<int64_t>(rate_ / 64, kMinChunk, kMaxChunk);
}

uint64_t TRateLimit::Reserve(int64_t bytes) {
    std::lock_guard lock(mutex_);
    const TimePoint now = now_();
    if (rate_ > 0 && PaidBy(now) > static_cast<double>(reserved_) + burst_) {
        Anchor(now); // idle: the unused bytes beyond the burst are gone
    }
    // A negative count adds nothing, so the total does not fall and tickets keep their order.
    reserved_ += static_cast<uint64_t>(std::max<int64_t>(bytes, 0));
    return reserved_;
}

void TRateLimit::GiveBack(int64_t bytes) {
    if (bytes <= 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        Anchor(now_());
        // No more than an idle spell would leave unused.
        anchorPaid_ = std::min(anchorPaid_ + static_cast<double>(bytes),
                               static_cast<double>(reserved_) + burst_);
    }
    changed_.notify_all();
}

TRateLimit::TimePoint TRateLimit::ReadyAtLocked(uint64_t ticket) const {
    if (rate_ == 0) {
        return anchorTime_;
    }
    // At 1,000 bytes a second with 4,000 paid at the anchor, ticket 9,000 owes 5,000 and is ready
    // five seconds after it.
    const double owed = static_cast<double>(ticket) - anchorPaid_;
    if (owed <= 0) {
        return anchorTime_;
    }
    // At most about a hundred days: a wait past that is never reached, and
    // a larger one would not fit the clock's count.
    const double seconds = std::min(owed / static_cast<double>(rate_), 1e7);
    return anchorTime_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

TRateLimit::TimePoint TRateLimit::ReadyAt(uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    return ReadyAtLocked(ticket);
}

uint64_t TRateLimit::ReservedBytes() const {
    std::lock_guard lock(mutex_);
    return reserved_;
}

bool TRateLimit::Acquire(int64_t bytes, const std::atomic<bool>& stop) {
    const uint64_t ticket = Reserve(bytes);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop.load()) {
            return false;
        }
        const TimePoint now = now_();
        const TimePoint ready = ReadyAtLocked(ticket);
        if (ready <= now) {
            return true;
        }
        // The wait releases the mutex, so SetLimit and GiveBack can move the anchor meanwhile;
        // hence ready is computed on each pass.
        changed_.wait_until(lock, std::min<TimePoint>(ready, now + kStopLook));
    }
}

void TRateLimit::Wake() {
    changed_.notify_all();
}
