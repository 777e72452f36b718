#pragma once

#include <cstdint>

// What a connection moved since it was opened: the bytes that crossed the
// socket (beneath any compression) and the protocol text they carried.
// Without compression both pairs are equal.
struct cTrafficCounts {
    int64_t WireIn = 0;
    int64_t WireOut = 0;
    int64_t TextIn = 0;
    int64_t TextOut = 0;

    cTrafficCounts& operator+=(const cTrafficCounts& other) {
        WireIn += other.WireIn;
        WireOut += other.WireOut;
        TextIn += other.TextIn;
        TextOut += other.TextOut;
        return *this;
    }
};
