#pragma once

#include "download/QueueJournalRecords.h"
#include "download/TQueueJournalState.h"

#include <cstdint>
#include <string>
#include <vector>

// A part recorded done: its decoded bytes at Offset..Offset+Length of the
// work file should have this CRC-32.
struct cDoneRange {
    uint32_t Part = 0;
    int64_t Offset = 0;
    int64_t Length = 0;
    uint32_t Crc = 0;
};

// After a power cut the page cache may have lost bytes that the journal
// recorded as written. This reads the work file once, range by range in
// the order they lie in it, and returns the parts (ascending) whose bytes
// no longer give their CRC: those past the file's end, those whose range is
// out of bounds, and every part when the file cannot be read.
std::vector<uint32_t> PartsToFetchAgain(const std::string& workFile, std::vector<cDoneRange> done);

// The check for every binary of a replayed queue that has a work file and
// parts done: the records that mark the failed parts not done, to be
// appended before the queue resumes.
std::vector<cJournalRecord> ResumeCheckRecords(const TQueueJournalState& state);
