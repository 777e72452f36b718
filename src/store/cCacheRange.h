#pragma once

#include <algorithm>
#include <cstdint>

// The article numbers a header cache covers, [Low, High]; both 0 while
// nothing was ever added.
struct cCacheRange {
    int64_t Low = 0;
    int64_t High = 0;

    bool Empty() const { return Low == 0 && High == 0; }
    bool Covers(int64_t articleNo) const {
        return !Empty() && articleNo >= Low && articleNo <= High;
    }
    void Extend(int64_t from, int64_t to) {
        Low = Empty() ? from : std::min(Low, from);
        High = std::max(High, to);
    }
    // Expired articles leave: Low moves up (and High with it when the
    // whole range expired).
    void RaiseLow(int64_t low) {
        Low = std::max(Low, low);
        High = std::max(High, Low);
    }
};
