#pragma once

#include "download/IPartJournal.h"
#include "download/IQueueObserver.h"
#include "download/TQueueJournal.h"
#include "download/cDownloadJob.h"
#include "store/TQueueLock.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class TDownloadQueue;

// Keeps one server's download queue on disk: the journal in the server's
// folder (TQueueJournal), written by one program at a time (TQueueLock).
// The window and the companion construct it, Open it, let it Restore the
// jobs kept into their queue, and from then on it observes the queue and
// records every change: a job added with each binary's parts (message-ids,
// article numbers, sizes), a binary decoded or damaged, a job's state,
// a job removed or moved.
//
//   TQueueRecorder recorder;
//   if (!recorder.Open(store.GetServerFolder(server), server, result)) ...
//   recorder.Restore(queue);      // the jobs kept come back, then it observes
//   ...                           // the queue is used as before
//   recorder.Detach(queue);       // before either goes
//
// The worker tells it where each part lies in its binary's work file (a
// yEnc file written at offsets, or a uuencoded binary's bodies joined in
// part order), and which bodies that came before their turn wait in part
// files (IPartJournal: TDownloadThread::SetPartJournal), so a binary in
// progress when the program ended goes on with its work file and fetches
// only the parts neither recorded done nor waiting; on Restore, each work
// file's done parts and each part file are read once against their CRCs
// (ResumeCheck.h) and those that fail are fetched again.
//
// A job comes back as it was left: its files decoded or damaged stay so,
// the others wait again; a job every file of which had
// ended comes back ended, or in the post-processing state it was in
// (verifying, repairing, unpacking), for its post-processing to run again:
// a job leaves the queue on disk only once it became its content. What
// each server gave its ended files comes back with it (a binary cut short
// counts again from nothing when it is fetched again). So do its par2
// recovery volumes held back (cDownloadJob::Held), for a repair after the
// resume to fetch.
//
// A record that cannot be written (a full disk) stops the recording: the
// failure callback is told once, with the message, and nothing more is
// written, so what the journal holds stays what was queued before (the
// caller stops the download). Every member may be called from any thread.
class TQueueRecorder : public IQueueObserver, public IPartJournal {
  public:
    struct cOpenResult {
        std::string Error;  // why it could not be opened (the lock is held elsewhere...)
        std::string Notice; // once, for the user: what damage dropped, a file set aside
    };

    TQueueRecorder() = default;
    ~TQueueRecorder() override = default;
    TQueueRecorder(const TQueueRecorder&) = delete;
    TQueueRecorder& operator=(const TQueueRecorder&) = delete;

    // Takes the lock of the queue kept in serverFolder and replays its
    // journal. false with result.Error set when another running program
    // holds it ("the queue of SERVER is in use by another running program")
    // or the journal cannot be read or made.
    bool Open(const std::string& serverFolder, const std::string& server, cOpenResult& result,
              TQueueJournal::cOptions options = {});
    // The download folder (ending in "/"), where Restore looks for binaries
    // that were written whole just before the program ended
    // (CommittedBinaries.h). Set before Restore; none: not looked for.
    void SetDownloadFolder(std::string folder);
    // Appends the jobs kept to queue, in their order, then observes it.
    void Restore(TDownloadQueue& queue);
    // Stops observing queue (which stays as it is).
    void Detach(TDownloadQueue& queue);

    // The jobs kept, in order, as Restore gives them back (without the
    // queue's Ids): what `queue SERVER` lists.
    std::vector<cDownloadJob> KeptJobs() const;
    // The work files the queue kept still names, by their path below the
    // download folder: the sweep of stale work files leaves them.
    std::set<std::string> KeptWorkFiles() const;
    // Whether the queue was left paused, and keeping that.
    bool Paused() const;
    bool SetPaused(bool paused);
    // Removes every job kept (the queue observed is the caller's to empty).
    bool Clear(std::string& message);

    // Told once, on the thread of the change, when a record could not be
    // written; the recording stops there. Set before Restore.
    void SetFailureCallback(std::function<void(const std::string&)> callback);
    // Told, with the job's PasswordKey, when a job that was given a
    // password leaves the journal (the user removed it, the queue was
    // cleared), so its password can go from the keyring too. Called on the
    // thread of the change with the queue's lock held: it must only hand
    // the key on. Set before Restore.
    void SetPasswordGoneCallback(std::function<void(const std::string& key)> callback);
    bool Failed() const;

    // IQueueObserver
    void JobAppended(const cDownloadJob& job) override;
    void JobRemoved(uint64_t jobId) override;
    void JobFilesChanged(const cDownloadJob& job) override;
    void JobMoved(uint64_t jobId, uint64_t nextJobId) override;
    void JobStateChanged(uint64_t jobId, eJobState state) override;
    void FileEnded(uint64_t jobId, std::size_t fileIndex, eJobFileState outcome) override;
    void JobSourcesChanged(const cDownloadJob& job) override;
    void JobHeldChanged(const cDownloadJob& job) override;

    // IPartJournal
    cResumePoint ResumePointOf(const cQueuedBinary& row) override;
    void WorkFileOpened(const cQueuedBinary& row, const std::string& path) override;
    void PartWritten(const cQueuedBinary& row, const cPartPlace& place) override;
    bool NamesWorkFile(const cQueuedBinary& row) override;
    bool PartFileKept(const cQueuedBinary& row, const cWaitingPartFile& file) override;

  private:
    // The records of job as a journal job of Id journalId.
    std::vector<cJournalRecord> AddedRecords(const cDownloadJob& job, uint64_t journalId) const;
    bool Write(const std::vector<cJournalRecord>& records);      // mutex_ held
    uint64_t JournalIdOf(uint64_t jobId) const;                  // 0 when none; mutex_ held
    void NoteFiles(const cDownloadJob& job, uint64_t journalId); // mutex_ held
    struct cBinaryPlace {
        uint64_t Job = 0; // the journal's
        uint32_t Binary = 0;
    };
    const cJournalBinaryState* BinaryOf(uint64_t fileId, cBinaryPlace& place) const;

    mutable std::mutex mutex_;
    TQueueLock lock_;
    std::unique_ptr<TQueueJournal> journal_;
    // The queue's job Ids against the journal's.
    std::unordered_map<uint64_t, uint64_t> journalIds_;
    // The queue's file Ids against their binaries in the journal.
    std::unordered_map<uint64_t, cBinaryPlace> binaries_;
    std::function<void(const std::string&)> onFailure_;
    std::function<void(const std::string&)> onPasswordGone_;
    std::string downloadFolder_;
    bool failed_ = false;
};
