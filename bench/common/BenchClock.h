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

// Processor time the calling thread used so far, in seconds: on a shared
// machine it leaves out the other processes' turns that elapsed time holds.
inline double ThreadSeconds() {
    return ProcessorClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// A timed run: the time that passed and the processor time the thread
// used; KeepBest keeps the best of several runs of each.
struct cTimes {
    double Wall = 1e9;
    double Processor = 1e9;
    void KeepBest(const cTimes& run) {
        Wall = run.Wall < Wall ? run.Wall : Wall;
        Processor = run.Processor < Processor ? run.Processor : Processor;
    }
};
