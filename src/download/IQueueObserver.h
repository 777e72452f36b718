#pragma once

#include "download/cDownloadJob.h"

#include <cstdint>

// What a download queue (TDownloadQueue) tells the one who keeps it on disk
// (TQueueRecorder): every change of what is queued, in the order the queue
// made them. The queue calls it while it holds its lock, on the thread that
// made the change, so the calls come in the queue's own order; an observer
// must not call the queue back.
class IQueueObserver {
  public:
    virtual ~IQueueObserver() = default;

    // A job was appended at the bottom, with the Ids the queue gave it and
    // its files.
    virtual void JobAppended(const cDownloadJob& job) = 0;
    // A job left the queue (removed by the user, or a file queued by itself
    // that ended).
    virtual void JobRemoved(uint64_t jobId) = 0;
    // One file of a job was removed: job is what is left of it.
    virtual void JobFilesChanged(const cDownloadJob& job) = 0;
    // The job was moved: it now stands just before the job nextJobId, or
    // at the bottom when nextJobId is 0. (Named by its neighbour rather
    // than by an index, since the disk may keep jobs the list no longer
    // shows, such as files queued by themselves that a stop cut short.)
    virtual void JobMoved(uint64_t jobId, uint64_t nextJobId) = 0;
    // The job's state changed (its download began, it ended, it stopped).
    virtual void JobStateChanged(uint64_t jobId, eJobState state) = 0;
    // File fileIndex of the job ended: Decoded, Damaged or Failed.
    virtual void FileEnded(uint64_t jobId, std::size_t fileIndex, eJobFileState outcome) = 0;
    // What each server gave the job's ended files, summed (its Sources),
    // after a file that added to it ended.
    virtual void JobSourcesChanged(const cDownloadJob& /*job*/) {}
    // The job's recovery volumes held back changed (a repair fetched some):
    // job.Held is what is still held.
    virtual void JobHeldChanged(const cDownloadJob& /*job*/) {}
};
