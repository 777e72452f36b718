#include "util/TWorkerThread.h"

TWorkerThread::~TWorkerThread() {
    Wait();
    // Destroyed from its own onEnded: the run is over and the thread only
    // has to return, which it does without touching the job again.
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable()) {
        thread_.detach();
    }
}

void TWorkerThread::Start(std::function<void()> onEnded) {
    std::lock_guard lock(threadMutex_);
    thread_ = std::thread([this, onEnded = std::move(onEnded)] {
        Run();
        ended_.store(true);
        if (onEnded) {
            try {
                onEnded();
            } catch (...) {
            }
        }
    });
}

void TWorkerThread::RequestCancel() {
    if (!cancelRequested_.exchange(true)) {
        OnCancelRequested();
    }
}

void TWorkerThread::Wait() {
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}
