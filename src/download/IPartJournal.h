#pragma once

#include "download/IBinaryDecoder.h"
#include "download/cQueuedBinary.h"

#include <string>
#include <vector>

// Where a kept binary's download stood: its work file and the parts whose
// bytes lie in it (each checked against its CRC when the queue was opened).
struct cResumePoint {
    std::string WorkFile;
    std::vector<cPartPlace> Done;
};

// What a download worker tells the one who keeps its queue on disk
// (TQueueRecorder) about the parts of a binary, and asks it: so a binary
// written at offsets keeps its work file across a restart, and the parts
// recorded done are not fetched again. Called on the worker's thread; the
// binary is named by its row (its Id in the queue).
class IPartJournal {
  public:
    virtual ~IPartJournal() = default;

    // Where the binary stood when the queue was kept; nothing done when it
    // is not kept or never began.
    virtual cResumePoint ResumePointOf(const cQueuedBinary& row) = 0;
    // The binary's decoder made a new work file: parts recorded done into
    // another one are no longer.
    virtual void WorkFileOpened(const cQueuedBinary& row, const std::string& path) = 0;
    // A part came whole and sound, and lies in the work file there.
    virtual void PartWritten(const cQueuedBinary& row, const cPartPlace& place) = 0;
    // Whether the binary's work file is named on disk, so a stop may leave
    // it for the resume (else it goes, as it always did).
    virtual bool NamesWorkFile(const cQueuedBinary& row) = 0;
};
