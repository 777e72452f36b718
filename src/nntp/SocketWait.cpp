/*
 * Waits on one descriptor with poll, in a loop that recomputes the time left on each round. With
 * an interrupt flag a round lasts at most one slice, so the flag is looked at again between polls.
 */
#include "nntp/SocketWait.h"

#include <cerrno>
#include <poll.h>

namespace {

constexpr auto kInterruptSlice = std::chrono::milliseconds(100);

} // namespace

std::optional<SocketClock::time_point> DeadlineAfter(int timeoutMs) {
    if (timeoutMs <= 0)
        return std::nullopt;
    return SocketClock::now() + std::chrono::milliseconds(timeoutMs);
}

SocketWaitResult WaitForSocket(int fd, short events,
                               std::optional<SocketClock::time_point> deadline,
                               const std::atomic<bool>* interrupt) {
    for (;;) {
        if (interrupt && interrupt->load(std::memory_order_relaxed))
            return SocketWaitResult::Interrupted;
        auto until = deadline;
        if (interrupt) {
            const auto slice = SocketClock::now() + kInterruptSlice;
            if (!until || slice < *until)
                until = slice;
        }
        int waitMs = -1;
        if (until) {
            // Rounded up, since a remainder of 0.4 ms cut to 0 would look like the end of the time
            // too early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - SocketClock::now());
            if (left.count() <= 0) {
                if (deadline && SocketClock::now() >= *deadline)
                    return SocketWaitResult::TimedOut;
                continue; // a slice ended: look at the stop request again
            }
            // poll takes an int; a longer wait is capped here and continued by the next round.
            waitMs = left.count() > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left.count());
        }
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, waitMs);
        // poll also reports errors and hang-ups that were not asked for, so Ready can mean that
        // the next read or write will fail.
        if (n > 0)
            return SocketWaitResult::Ready;
        if (n < 0 && errno != EINTR)
            return SocketWaitResult::Failed;
    }
}
