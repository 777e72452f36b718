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

// Whether the part file at path still holds the length bytes with this
// CRC-32 it was recorded with, and no more.
bool PartFileChecksOut(const std::string& path, int64_t length, uint32_t crc);

// The check for every binary of a replayed queue that has a work file and
// parts done, or part files: the records that mark the failed parts not
// done and the failed part files gone, to be appended before the queue
// resumes. A part file that fails is removed here: it is the program's own
// and of no use any more.
std::vector<cJournalRecord> ResumeCheckRecords(const TQueueJournalState& state);
