#pragma once

#include <chrono>
#include <cstdint>

// The bounds and thresholds of a download run, each with its default; a
// test sets small ones so that a hostile case runs in a fraction of a
// second.
struct cDownloadLimits {
    // Real article bodies are under 1 MB; one past this bound is refused as
    // damaged, so memory never follows a hostile body's size (each body is
    // held whole until its decoder takes it).
    static constexpr int64_t kMaxBodyBytes = 64 * 1024 * 1024;
    // A connection that dropped, timed out, fell out of step or was closed
    // for being slow is reopened after this wait, doubled for each failure in a row up to the most:
    // a server that resets connections is not hammered, one that lost a single connection costs a
    // quarter of a second.
    static constexpr std::chrono::milliseconds kReopenDelay{250};
    static constexpr std::chrono::milliseconds kMostReopenDelay{4000};
    // An article in flight on a connection that received nothing for this
    // long (a server that trickles, or never answers) is asked for again
    // on a connection that has nothing else to do; the first answer to
    // arrive whole is taken. A few seconds: a busy server may take a second
    // or two to start a reply, and a copy costs the server a request only
    // when nothing else is waiting.
    static constexpr std::chrono::milliseconds kStallAfter{3000};
    // A connection that, over this period, received less than kSlowShare
    // of what the fastest connection of the same server received (both
    // busy with requests for most of it, TSlowConnectionWatch) is closed
    // and reopened: providers sometimes leave one connection of many
    // crawling for minutes.
    static constexpr std::chrono::milliseconds kSlowPeriod{10000};
    static constexpr double kSlowShare = 0.05;

    // Bodies waiting for their turn at the decoder (a format taken in part
    // order) are held in memory up to this many bytes for the whole run,
    // and beyond it in part files.
    static constexpr int64_t kHeldBytes = 64 * 1024 * 1024;

    int64_t MaxBodyBytes = kMaxBodyBytes;
    int64_t HeldBytes = kHeldBytes;
    std::chrono::milliseconds ReopenDelay = kReopenDelay;
    std::chrono::milliseconds MostReopenDelay = kMostReopenDelay;
    std::chrono::milliseconds StallAfter = kStallAfter;
    std::chrono::milliseconds SlowPeriod = kSlowPeriod;
    double SlowShare = kSlowShare;
};
