#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <pthread.h>

// Ctrl-C (SIGINT) and SIGTERM as a stop request: the first one runs the
// stop action of the work in progress (the fetch's Cancel, the worker's
// RequestCancel), so the work ends the way a stop button ends it and its
// scratch files are removed; a second one ends the program at once.
//
// The signals are taken by a thread of its own (sigwait), so the action
// may lock and wait as any other thread does. Make one object at the start
// of main, before any thread exists: every later thread inherits the
// blocked signals.
class TCliInterrupt {
  public:
    TCliInterrupt();
    ~TCliInterrupt();
    TCliInterrupt(const TCliInterrupt&) = delete;
    TCliInterrupt& operator=(const TCliInterrupt&) = delete;

    // Replaces the stop action; an empty one clears it.
    void SetStopAction(std::function<void()> action);
    bool StopRequested() const { return stopRequested_.load(); }

  private:
    static void* Watch(void* self);
    void OnSignal(int signal);

    pthread_t thread_{};
    bool started_ = false;
    std::mutex mutex_;
    std::function<void()> action_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> closing_{false};
};
