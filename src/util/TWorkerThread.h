#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// The shell every background job shares: Start runs the job's Run on a
// thread of its own, RequestCancel asks it to stop from any thread, Wait
// waits for it, Ended says whether it is over. The job itself (a header
// fetch, a download) only writes Run and, when it has something blocking to
// interrupt (a connection), OnCancelRequested.
//
// A subclass's destructor must call Wait() before its own members go: the
// base's destructor waits as well, but by then the subclass is gone while
// its Run may still be using it.
class TWorkerThread {
  public:
    TWorkerThread() = default;
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs Run on a new thread; onEnded is called on that thread as its very
    // last act, after Ended has turned true. The owner may destroy the job
    // from onEnded (or from any other thread once it was called); an
    // exception from onEnded is dropped, there is nobody left to tell. One
    // Start per job.
    void Start(std::function<void()> onEnded = {});
    // The job on the calling thread; must not throw.
    virtual void Run() = 0;

    // A stop request from any thread: returns at once. The first request
    // calls OnCancelRequested; the job looks at CancelRequested where it can
    // stop.
    void RequestCancel();
    bool CancelRequested() const { return cancelRequested_.load(); }
    // Waits for the thread started by Start; returns at once when there is
    // none, or when called on that thread itself.
    void Wait();
    // Run has returned on the thread started by Start.
    bool Ended() const { return ended_.load(); }

  protected:
    // Called on the thread that asked, once: interrupt whatever Run waits
    // for (a connection's stop flag). Run may be at any point, or not
    // started yet.
    virtual void OnCancelRequested() {}

  private:
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> ended_{false};
    std::mutex threadMutex_; // Wait from two threads at once joins once
    std::thread thread_;
};
