#pragma once

#include <atomic>
#include <chrono>
#include <optional>

// Waiting for one socket, limited by a deadline and by a stop request.
using SocketClock = std::chrono::steady_clock;

// No deadline when timeoutMs <= 0 (wait without limit).
std::optional<SocketClock::time_point> DeadlineAfter(int timeoutMs);

enum class SocketWaitResult { Ready, TimedOut, Interrupted, Failed };

// Waits until fd has one of events (POLLIN / POLLOUT). With interrupt given
// the wait goes in slices of 100 ms, so a stop request set by another thread
// ends it within a fraction of a second; a request already set ends it at
// once. Failed leaves errno set.
SocketWaitResult WaitForSocket(int fd, short events,
                               std::optional<SocketClock::time_point> deadline,
                               const std::atomic<bool>* interrupt);
