#pragma once

#include "download/QueueJournalRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A part recorded done: where its decoded bytes lie in the work file.
struct cJournalDonePart {
    bool Done = false;
    uint32_t Crc = 0;
    int64_t Offset = 0;
    int64_t Length = 0;
};

// A part's body waiting in a part file for its turn at the decoder.
struct cJournalPartFile {
    std::string Path; // empty when none waits
    int64_t Length = 0;
    uint32_t Crc = 0;
};

struct cJournalBinaryState {
    enum class Finish : uint8_t { Open, Done, Damaged };
    cJournalBinary Binary;
    std::vector<cJournalDonePart> Parts; // one per part of Binary
    // One per part of Binary. A part fed from its part file is recorded
    // done before the file goes, and the file given up after: a kill
    // between the two leaves a file the resume still knows to remove.
    std::vector<cJournalPartFile> PartFiles;
    std::string WorkFile; // empty until one was named
    Finish Finished = Finish::Open;
};

struct cJournalJob {
    uint64_t Id = 0;
    std::string Name;
    std::string Folder;
    uint8_t State = 0;
    std::string PasswordKey; // empty when no password was given with the job
    std::vector<cJournalBinaryState> Binaries;
    std::vector<cJournalSource> Sources; // what each server gave its ended files
    std::vector<cJournalBinary> Held;    // recovery volumes held back, unfetched
    uint64_t LiveRecords = 1;            // the records a fresh journal needs for it
};

// The queue as the records replayed so far leave it: the jobs in order,
// each binary's done parts with their CRCs, and whether the queue is paused.
//
// It also counts the records a fresh journal of this state would hold (a
// job, its password's key, its work files, done parts, part files,
// finished binaries, what each server gave it and its volumes held back;
// the pause), so the
// journal knows what share of its records is dead (states changed since,
// moves, jobs removed, parts recorded twice).
class TQueueJournalState {
  public:
    // Whether the record fits this state: its job is queued (or, for a job
    // added, is not), its binary and part exist. A record that does not fit
    // is never applied.
    bool Fits(const cJournalRecord& record) const;
    // Applies a record that Fits; false (nothing changed) for one that does not.
    bool Apply(const cJournalRecord& record);

    const std::vector<std::unique_ptr<cJournalJob>>& Jobs() const { return jobs_; }
    const cJournalJob* Find(uint64_t job) const;
    bool Paused() const { return paused_; }
    // An Id above that of every job the records applied so far added.
    uint64_t NextJobId() const { return nextJobId_; }
    uint64_t LiveRecords() const { return liveRecords_; }
    // The work files and part files of the binaries still to finish, as
    // recorded: what the sweep of stale work files leaves for the resume.
    std::vector<std::string> WorkFiles() const;

    // Calls emit with the records that make this state from nothing, in
    // order (LiveRecords of them).
    void ForEachRecord(const std::function<void(const cJournalRecord&)>& emit) const;

  private:
    cJournalJob* FindMutable(uint64_t job) const;
    cJournalBinaryState* BinaryOf(uint64_t job, uint32_t binary) const;
    cJournalDonePart* PartOf(uint64_t job, uint32_t binary, uint32_t part) const;
    void Change(const QueueRecord::cJobAdded& record);
    void Change(const QueueRecord::cArticleDone& record);
    void Change(const QueueRecord::cArticleNotDone& record);
    void Change(const QueueRecord::cBinaryWorkFile& record);
    void Change(const QueueRecord::cBinaryFinished& record);
    void Change(const QueueRecord::cJobStateChanged& record);
    void Change(const QueueRecord::cJobRemoved& record);
    void Change(const QueueRecord::cJobMoved& record);
    void Change(const QueueRecord::cQueuePaused& record);
    void Change(const QueueRecord::cJobSources& record);
    void Change(const QueueRecord::cJobHeldVolumes& record);
    void Change(const QueueRecord::cJobPasswordKept& record);
    void Change(const QueueRecord::cPartFileKept& record);
    void DropPartFile(cJournalJob& job, cJournalPartFile& file);
    void Live(cJournalJob& job, int64_t change);

    std::vector<std::unique_ptr<cJournalJob>> jobs_;
    std::unordered_map<uint64_t, cJournalJob*> byId_;
    bool paused_ = false;
    uint64_t nextJobId_ = 1;
    uint64_t liveRecords_ = 0;
};
