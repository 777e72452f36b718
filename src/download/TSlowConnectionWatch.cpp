/*
 * Compares connections by the growth of their byte counters. Each call adds the growth since the
 * last one to a tally per connection, and the call that completes a period compares the tallies
 * and starts them over.
 */
#include "download/TSlowConnectionWatch.h"

#include <algorithm>

TSlowConnectionWatch::TSlowConnectionWatch(std::chrono::nanoseconds period, double share)
    : period_(period), share_(share) {}

std::vector<std::size_t> TSlowConnectionWatch::Sample(std::chrono::steady_clock::time_point now,
                                                      const std::vector<cConnectionGauge>& gauges) {
    // The first call, or a changed number of connections, only takes a baseline, so bytes received
    // earlier are not counted.
    if (!started_ || tracks_.size() != gauges.size()) {
        tracks_.assign(gauges.size(), {});
        for (std::size_t i = 0; i < gauges.size(); ++i) {
            tracks_[i].LastBytes = gauges[i].Bytes;
        }
        started_ = true;
        periodStart_ = last_ = now;
        return {};
    }
    const auto step = now - last_;
    last_ = now;
    for (std::size_t i = 0; i < gauges.size(); ++i) {
        cTrack& track = tracks_[i];
        const int64_t received = gauges[i].Bytes - track.LastBytes;
        // Moved on even when idle or held back, so those bytes are not charged to a later busy
        // step.
        track.LastBytes = gauges[i].Bytes;
        if (gauges[i].Busy && !gauges[i].HeldBack) {
            track.Busy += step;
            track.Bytes += received;
        }
    }
    if (now - periodStart_ < period_) {
        return {};
    }
    // Busy for three quarters of the period: long enough to judge.
    const auto judged = period_ * 3 / 4;
    int64_t fastest = 0;
    int busyCount = 0;
    for (const cTrack& track : tracks_) {
        if (track.Busy >= judged) {
            fastest = std::max(fastest, track.Bytes);
            ++busyCount;
        }
    }
    std::vector<std::size_t> slow;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        cTrack& track = tracks_[i];
        // With a 10 s period and share 0.05, 7.5 s busy and a fastest of 40 MB, those under 2 MB
        // are named; if the fastest received nothing, nobody is.
        if (busyCount >= 2 && track.Busy >= judged &&
            static_cast<double>(track.Bytes) < share_ * static_cast<double>(fastest)) {
            slow.push_back(i);
        }
        track.Bytes = 0;
        track.Busy = {};
    }
    periodStart_ = now;
    return slow;
}
