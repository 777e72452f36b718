#pragma once

// What the files of TDownloadQueues share: a server's worker, a queue kept
// while its jobs are post-processed after its worker ended.
#include "download/TDownloadQueue.h"
#include "download/TDownloadThread.h"
#include "download/TQueueRecorder.h"
#include "ui/TDownloadQueues.h"

#include <algorithm>
#include <memory>

class TfrmDownload;

struct TDownloadQueues::Worker {
    // The server's rows: the window shows them, the thread takes them.
    std::shared_ptr<TDownloadQueue> queue;
    // Keeps the queue on disk; detached and let go (with the queue's lock)
    // when the worker is dismissed, after the thread that writes to it.
    std::unique_ptr<TQueueRecorder> recorder;
    // Deleted through DeleteWhenIdle once the thread has ended.
    TfrmDownload* window = nullptr;
    // None while the queue is paused.
    std::unique_ptr<TDownloadThread> thread;
    bool pausing = false; // asked to pause; the worker is winding down
    bool paused = false;
};

struct TDownloadQueues::PostProcessingQueue {
    std::shared_ptr<TDownloadQueue> queue;
    std::unique_ptr<TQueueRecorder> recorder;
};

// Whether a job of queue is verifying, repairing or unpacking.
inline bool AnyPostProcessing(const TDownloadQueue& queue) {
    const std::vector<cDownloadJob> jobs = queue.Jobs();
    return std::any_of(jobs.begin(), jobs.end(),
                       [](const cDownloadJob& job) { return job.PostProcessing(); });
}
