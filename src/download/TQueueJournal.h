#pragma once

#include "download/QueueJournalRecords.h"
#include "download/TQueueJournalState.h"

#include <cstdint>
#include <string>
#include <vector>

// A server's download queue on disk: an append-only file of small records,
// each checked, replayed at start into the queue's state.
//
// Layout (little-endian):
//   8 bytes kMagic, u32 version
//   records: u32 payload length, u32 CRC-32 of the length's four bytes and
//            the payload, payload (EncodeRecord)
//
// No crash at any instant leaves it unreadable: a record is appended by one
// write, and replay stops at the first record that is cut short (the write
// the crash interrupted) or whose checksum fails, keeping every record
// before it; the damaged tail is cut off so that later records follow good
// ones. A file of another version is set aside (renamed beside it), never
// read as this one nor deleted.
//
// A record of what the user changed (a job added, removed before its files
// ended, moved, the pause) is on the disk when Append returns (fdatasync).
// What the download makes of a job (a part done, a part file kept, a work
// file, a file ended, its state) is not synced by itself (MustReachDisk):
// after a power cut a few may be missing and are done again, and the resume
// check catches the converse (recorded, but the file's bytes were lost).
//
// When the file grows past CompactAtBytes and the dead records (replaced or
// undone by later ones) are at least DeadShare of all, it is rewritten with
// the state's records only: a fresh file, fdatasync, renamed over the old
// one, fsync of the folder. A crash at any step leaves either file whole.
//
// Not thread-safe: one owner (the queue) calls it. One program at a time
// holds a server's journal (TQueueLock).
class TQueueJournal {
  public:
    // The journal's name in a server's folder.
    static constexpr const char* kFileName = "queue.journal";
    static constexpr char kMagic[8] = {'H', 'Z', 'Q', 'U', 'E', 'U', 'E', '\x1a'};
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kHeaderSize = 12;
    static constexpr size_t kRecordHeaderSize = 8;
    // No record is this large (a job of 100,000 parts takes a few MB); a
    // length beyond it is damage, not a reason to allocate.
    static constexpr uint32_t kMaxRecordBytes = 256u << 20;

    struct cOptions {
        uint64_t CompactAtBytes = 4u << 20;
        double DeadShare = 0.5;
    };
    // What Open found. Notice, when not empty, is a message for the user
    // (what damage dropped, or the file set aside).
    struct cOpenResult {
        bool Ok = false;
        std::string Error;
        std::string Notice;
    };

    explicit TQueueJournal(std::string path);
    TQueueJournal(std::string path, cOptions options);
    ~TQueueJournal();
    TQueueJournal(const TQueueJournal&) = delete;
    TQueueJournal& operator=(const TQueueJournal&) = delete;

    // Replays the file into State, creating an empty journal when there is
    // none (or an empty file).
    cOpenResult Open();

    // Writes the record, then applies it to State. False with message set
    // when it cannot: a record that does not fit the state, or a write that
    // failed (a full disk): then neither State nor the file changed. True
    // with message set when the record is kept but a compaction after it
    // failed (the journal goes on as it was, larger).
    bool Append(const cJournalRecord& record, std::string& message);
    // The records in order, by one write and at most one sync: all are kept
    // or none (a record that does not fit the state as the ones before it
    // leave it, or a failed write, leaves State and the file as they were).
    // For many changes at once, such as the jobs of a large NZB.
    bool Append(const std::vector<cJournalRecord>& records, std::string& message);
    // Syncs the parts recorded done since the last sync.
    bool Sync(std::string& message);
    // Rewrites the file from State now.
    bool Compact(std::string& message);

    const TQueueJournalState& State() const { return state_; }
    const std::string& Path() const { return path_; }
    uint64_t FileBytes() const { return fileBytes_; }
    uint64_t Records() const { return records_; }

  private:
    enum class Replay : uint8_t { Whole, Fresh, Damaged, Foreign };
    Replay ReplayBytes(const std::string& bytes, std::string& notice);
    bool SetAside(const std::string& why, std::string& notice, std::string& error);
    bool WriteFresh(std::string& message);
    bool OpenForAppend(std::string& message);
    void CloseFile();
    bool WantsCompaction() const;
    bool WriteRecords(const std::string& bytes, bool durable, std::string& message);
    bool MustReachDisk(const cJournalRecord& record) const;
    void CompactIfDue(std::string& message);
    void RestoreFromFile();

    std::string path_;
    cOptions options_;
    TQueueJournalState state_;
    int fd_ = -1;
    uint64_t fileBytes_ = 0;
    uint64_t records_ = 0;
    bool unsynced_ = false;
    // A failed write that could not be cut off again: nothing more may be
    // appended behind it (replay would stop at it).
    bool broken_ = false;
    // After a compaction failed, none is tried again before the file
    // reaches this size.
    uint64_t compactRetryAt_ = 0;
};
