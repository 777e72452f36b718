#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The records of a server's queue journal (TQueueJournal): each is one
// change of the queue, small enough to be appended whole by one write.
// Jobs are named by their Id, a binary by its index in its job and a part
// by its index in its binary (0 for part 1), since a job's binaries and
// parts never change once it is queued.

struct cJournalPart {
    std::string MessageId; // empty when the binary is fetched by number
    int64_t ArticleNo = 0;
    int64_t Size = 0; // bytes, as the overview or the NZB gave them
};

// How many articles one server gave a job's ended files.
struct cJournalSource {
    std::string Server;
    uint64_t Articles = 0;
    bool Fill = false; // a fill server, not the queue's own
};

struct cJournalBinary {
    std::string Newsgroup;
    std::string Subject; // the caption the queue shows
    std::vector<cJournalPart> Parts;
};

namespace QueueRecord {

// A job's state is the queue's own number for it; the journal only keeps it.
struct cJobAdded {
    uint64_t Job = 0;
    std::string Name;
    std::string Folder;
    uint8_t State = 0;
    std::vector<cJournalBinary> Binaries;
};
// The part's decoded bytes lie at Offset..Offset+Length of the binary's
// work file and have this CRC-32: what the resume check reads again.
struct cArticleDone {
    uint64_t Job = 0;
    uint32_t Binary = 0;
    uint32_t Part = 0;
    uint32_t Crc = 0;
    int64_t Offset = 0;
    int64_t Length = 0;
};
// A done part whose bytes did not survive (the resume check): fetched again.
struct cArticleNotDone {
    uint64_t Job = 0;
    uint32_t Binary = 0;
    uint32_t Part = 0;
};
struct cBinaryWorkFile {
    uint64_t Job = 0;
    uint32_t Binary = 0;
    std::string Path;
};
struct cBinaryFinished {
    uint64_t Job = 0;
    uint32_t Binary = 0;
    bool Damaged = false;
};
struct cJobStateChanged {
    uint64_t Job = 0;
    uint8_t State = 0;
};
struct cJobRemoved {
    uint64_t Job = 0;
};
// The job now stands at Index (0 = top; past the end = the bottom).
struct cJobMoved {
    uint64_t Job = 0;
    uint64_t Index = 0;
};
struct cQueuePaused {
    bool Paused = false;
};
// What each server gave the job's ended files so far: the last one recorded
// stands.
struct cJobSources {
    uint64_t Job = 0;
    std::vector<cJournalSource> Sources;
};
// The job's recovery volumes held back, unfetched, until a repair asks for
// some: the last one recorded stands, so a repair's fetch leaves the rest.
struct cJobHeldVolumes {
    uint64_t Job = 0;
    std::vector<cJournalBinary> Volumes;
};
// A password was given with the job: the keyring keeps it under Key (see
// cDownloadJob::PasswordKey). The journal never holds the password itself.
struct cJobPasswordKept {
    uint64_t Job = 0;
    std::string Key;
};
// The body of a part that came before its turn (a format taken in part
// order) waits in the part file at Path, of Length bytes with this CRC-32,
// instead of being fetched again after a restart; an empty Path: it no
// longer does (its file was read back, or failed its check).
struct cPartFileKept {
    uint64_t Job = 0;
    uint32_t Binary = 0;
    uint32_t Part = 0;
    std::string Path;
    int64_t Length = 0;
    uint32_t Crc = 0;
};

} // namespace QueueRecord

using cJournalRecord =
    std::variant<QueueRecord::cJobAdded, QueueRecord::cArticleDone, QueueRecord::cArticleNotDone,
                 QueueRecord::cBinaryWorkFile, QueueRecord::cBinaryFinished,
                 QueueRecord::cJobStateChanged, QueueRecord::cJobRemoved, QueueRecord::cJobMoved,
                 QueueRecord::cQueuePaused, QueueRecord::cJobSources, QueueRecord::cJobHeldVolumes,
                 QueueRecord::cJobPasswordKept, QueueRecord::cPartFileKept>;

// A record's bytes: one byte of kind (its index in cJournalRecord, plus
// one; a new kind goes at the end, so journals written before it read as
// they did), then its fields in order, numbers as varints, texts as a varint
// length and the bytes. Decoding takes only a record that fills the payload
// exactly; anything else (a kind it does not know, a field cut short, bytes
// left over, a count larger than the bytes could hold) is nullopt.
std::string EncodeRecord(const cJournalRecord& record);
std::optional<cJournalRecord> DecodeRecord(std::string_view payload);
