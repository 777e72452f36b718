#pragma once

#include "download/TDownloadConnection.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Finds the connection of a server that crawls while the others run: over
// each period, the bytes every connection received while it was busy (time
// held back by a rate limit is not counted: that wait is ours, not the
// server's). A connection busy for most of the period that received less
// than share of what the fastest such connection did is named, to be
// closed and reopened. With fewer than two connections busy that long
// there is nothing to compare with, and nobody is named.
//
//   period 10 s, share 0.05: A 40 MB, B 38 MB, C 1 KB, all busy -> C
//   A 40 MB busy, C 1 KB busy only 2 s of the 10               -> none
class TSlowConnectionWatch {
  public:
    TSlowConnectionWatch(std::chrono::nanoseconds period, double share);

    // One look at the connections' gauges (the same connections in the same
    // order each time); the indices of the slow ones at the end of a period.
    std::vector<std::size_t> Sample(std::chrono::steady_clock::time_point now,
                                    const std::vector<cConnectionGauge>& gauges);

  private:
    struct cTrack {
        int64_t LastBytes = 0;
        int64_t Bytes = 0; // in this period, while busy
        std::chrono::nanoseconds Busy{0};
    };

    std::chrono::nanoseconds period_;
    double share_;
    std::vector<cTrack> tracks_;
    bool started_ = false;
    std::chrono::steady_clock::time_point periodStart_;
    std::chrono::steady_clock::time_point last_;
};
