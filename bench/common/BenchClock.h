#pragma once

#include <chrono>
#include <ctime>

// Seconds since a point of the steady clock.
inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time used so far, by the calling thread (CLOCK_THREAD_CPUTIME_ID)
// or the whole process (CLOCK_PROCESS_CPUTIME_ID), in seconds.
inline double ProcessorClockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
