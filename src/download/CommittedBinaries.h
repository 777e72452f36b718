#pragma once

#include "download/QueueJournalRecords.h"
#include "download/TQueueJournalState.h"

#include <string>
#include <vector>

// A binary whose every part was recorded done, but whose work file is gone,
// was renamed to its posted name just before the program ended, before its
// end could be recorded (a kill, a full disk). This finds each such file in
// its job's folder below downloadFolder (ending in "/") by its size and its
// parts' CRCs, and returns the records that mark those binaries done, so a
// resumed queue does not fetch them again into a second file.
std::vector<cJournalRecord> CommittedBinaryRecords(const TQueueJournalState& state,
                                                   const std::string& downloadFolder);
