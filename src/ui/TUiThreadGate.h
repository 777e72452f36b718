#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// Hands work from a worker thread to the thread of a context object (the
// user-interface thread), in the order it was handed over. Post returns at
// once; Call waits until the work has run. Once the gate is closed nothing
// more runs and nothing waits any more, so the owner can close it and then
// wait for its worker without a deadlock, even while the worker is inside a
// Call.
class TUiThreadGate {
  public:
    // context must outlive the gate's use; work whose context has been
    // destroyed is dropped by Qt.
    explicit TUiThreadGate(QObject* context) : context_(context) {}
    TUiThreadGate(const TUiThreadGate&) = delete;
    TUiThreadGate& operator=(const TUiThreadGate&) = delete;

    void Post(std::function<void()> work);
    // On the context's own thread the work runs at once.
    void Call(std::function<void()> work);
    // From the context's thread: drops work not yet run, releases a waiting Call.
    void Close();
    bool Closed() const { return closed_; }

  private:
    QObject* context_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable done_;
};
