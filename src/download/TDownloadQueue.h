#pragma once

#include "download/IQueueObserver.h"
#include "download/cDownloadJob.h"
#include "download/cQueuedBinary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The jobs of one server waiting for their download, top to bottom, each
// with its files (cDownloadJob). The window shows it, the user appends and
// deletes jobs and files, and the server's worker takes files from the top
// and says how each ended, each from its own thread: every member may be
// called from any thread.
//
// Jobs and files are named by the Ids the queue gave them when they were
// appended (one count for both), since other threads may move or delete
// them between two calls; one no longer there is left alone.
//
// A job with a folder of its own (a release, an NZB file) stays listed
// once it ended, with its summary, until the user removes it or it is
// taken out for the history (TakeEnded). A file
// queued by itself is a job without a folder, which goes as soon as it
// ended: the window lists it only while it waits, as it always did.
class TDownloadQueue {
  public:
    TDownloadQueue() = default;
    TDownloadQueue(const TDownloadQueue&) = delete;
    TDownloadQueue& operator=(const TDownloadQueue&) = delete;

    // Appends the job at the bottom with a new Id, and its files with Ids
    // of their own (any Ids they carry are replaced); returns the job's Id.
    uint64_t AppendJob(cDownloadJob job);
    // Appends a job as it was kept on disk (TQueueRecorder::Restore): like
    // AppendJob, but its state, its files' states and its summary stay.
    uint64_t AppendKeptJob(cDownloadJob job);
    // Appends each row as a job of its own without a folder; returns the
    // rows' (the files') Ids in their order.
    std::vector<uint64_t> Append(const std::vector<cQueuedBinary>& rows);
    // A job (by its Id) with its files, or one file that is not being
    // downloaded (a job left without files goes with it). false when
    // neither is there.
    bool Remove(uint64_t id);
    // Moves the job holding id (a job's or a file's Id) to index among the
    // jobs (clamped to the last); false when there is none.
    bool Move(uint64_t id, std::size_t index);
    // One place up or down; false when there is no such job or it is
    // already at that end.
    bool MoveUp(uint64_t id);
    bool MoveDown(uint64_t id);
    // Moves a file to index among its job's files (clamped to the last);
    // false when fileId names no file. The worker takes a job's waiting
    // files in this order.
    bool MoveFile(uint64_t fileId, std::size_t index);
    // Where a job stands among the jobs, or a file among its job's files;
    // nullopt when id names neither.
    std::optional<std::size_t> IndexOf(uint64_t id) const;
    // How many jobs there are, or files in the job holding fileId.
    std::size_t SiblingCount(uint64_t id) const;

    // The first file waiting, in job order.
    std::optional<cQueuedBinary> PeekFirst() const;
    // The first file waiting, started in the same step (Start): two takers
    // never get the same file.
    std::optional<cQueuedBinary> TakeFirst();
    // The file's download begins: it no longer waits, and its job is
    // downloading. false when it is not waiting (gone, or started).
    bool Start(uint64_t fileId);
    // A started file ended: Decoded, Damaged or Failed, with the decoded
    // file's path and the articles each server gave it (added to its job's
    // Sources). When that was its job's last file the job ends too (its
    // summary and end state are set) and the job is returned as it ended.
    std::optional<cDownloadJob> EndFile(uint64_t fileId, eJobFileState outcome,
                                        const std::string& path,
                                        const std::vector<cArticleSourceCount>& sources = {});
    // The worker has ended: every job that did not end ends now, as
    // stopped when the user stopped the run, else as its files say (the
    // ones that never came count as failed); a file queued by itself that
    // never started stays as it is. Returns the jobs with a folder that
    // ended in this step.
    std::vector<cDownloadJob> EndSession(bool stopped);
    // The worker was paused: the files it had started wait again (a
    // binary is fetched again from its first article), and a job none of
    // whose files ended is queued again. Ended jobs stay as they are.
    void RequeueStarted();
    // Takes out a job that has ended (for the history), and off the disk:
    // the observer hears it removed. nullopt when jobId names none.
    std::optional<cDownloadJob> TakeEnded(uint64_t jobId);
    // Takes out the jobs none of whose files started, in order (the rows a
    // finishing worker leaves for the next one).
    std::vector<cDownloadJob> TakeQueuedJobs();

    // The files waiting, in order over all jobs.
    std::vector<cQueuedBinary> Snapshot() const;
    // How many files wait.
    std::size_t Count() const;
    // Every job as it stands, in order.
    std::vector<cDownloadJob> Jobs() const;
    std::optional<cDownloadJob> Job(uint64_t jobId) const;

    // The post-processing of a job whose downloads ended moves it on
    // (verifying, repairing n %, ...; then how it ended and why). false
    // when the job is no longer there (the user removed it). The observer
    // hears of each post-processing stage as it begins, not of the rest.
    bool SetJobState(uint64_t jobId, eJobState state, int progress, const std::string& text);
    // The recovery volumes the job still holds back (a repair fetched the
    // others); false when the job is no longer there.
    bool SetHeld(uint64_t jobId, std::vector<cQueuedBinary> held);

    // Called after every change, on the thread that made it and outside the
    // queue's lock (it may read the queue). It must not wait for another
    // thread that changes the queue: replacing or clearing the callback
    // waits for a call in progress, so once SetChangeCallback returns the
    // old callback is not running and is never called again.
    void SetChangeCallback(std::function<void()> callback);
    // The same, one callback for each owner beside the others: a queue
    // handed on to the next window (its jobs still becoming their content)
    // is shown by both. Clearing one leaves the others.
    void SetChangeCallback(std::function<void()> callback, const void* owner);
    void ClearChangeCallback(const void* owner);
    // The one who keeps the queue on disk (a TQueueRecorder), told of every
    // change while the queue's lock is held; null for none. It outlives
    // the queue or is cleared first. Set it after the jobs kept on disk
    // were appended again (TQueueRecorder::Restore), or they are recorded
    // twice.
    void SetObserver(IQueueObserver* observer);

  private:
    struct cPlace {
        std::size_t Job;
        std::size_t File; // the job's Files.size() when id is the job's
    };

    void Changed();
    uint64_t AppendLocked(cDownloadJob job, bool keepState = false); // lock held
    std::optional<cPlace> Find(uint64_t id) const;                   // lock held
    std::size_t JobIndexOf(uint64_t id) const; // jobs_.size() when absent; lock held
    bool MoveTo(uint64_t id, std::size_t index, bool clamp);
    bool StartLocked(uint64_t fileId); // lock held
    // Ends the job at index when none of its files waits or downloads;
    // lock held. Returns it with a folder when it ended; a job without a
    // folder is removed.
    std::optional<cDownloadJob> EndIfFinished(std::size_t index);

    // The job at index ends: told to the observer; lock held.
    void NoteEnded(std::size_t index);

    mutable std::mutex mutex_;
    IQueueObserver* observer_ = nullptr; // guarded by mutex_
    std::vector<cDownloadJob> jobs_;
    uint64_t nextId_ = 1;

    std::recursive_mutex callbackMutex_; // held while the callback runs
    std::vector<std::pair<const void*, std::function<void()>>> onChange_; // by owner
};
