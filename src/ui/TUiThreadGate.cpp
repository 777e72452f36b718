/*
 * Runs work on the thread context_ lives on, queued by Post or waited for by Call, until Close
 * shuts the gate and wakes the waiting callers.
 */
#include "ui/TUiThreadGate.h"

#include <QThread>
#include <memory>

void TUiThreadGate::Post(std::function<void()> work) {
    if (closed_) {
        return;
    }
    QMetaObject::invokeMethod(
        context_,
        [this, work = std::move(work)] {
            // Tested again because the gate may have closed while the work sat in the queue.
            if (!closed_) {
                work();
            }
        },
        Qt::QueuedConnection);
}

void TUiThreadGate::Call(std::function<void()> work) {
    // Waiting here for queued work would block the very thread that has to run it, so it runs
    // directly.
    if (QThread::currentThread() == context_->thread()) {
        if (!closed_) {
            work();
        }
        return;
    }
    // Shared with the queued work, which may still exist after Close has let this call return.
    auto finished = std::make_shared<bool>(false);
    Post([this, work = std::move(work), finished] {
        work();
        {
            std::lock_guard lock(mutex_);
            *finished = true;
        }
        done_.notify_all();
    });
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return *finished || closed_; });
}

void TUiThreadGate::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    done_.notify_all();
}
