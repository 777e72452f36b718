#pragma once

#include "download/IBinaryDecoder.h"
#include "download/cQueuedBinary.h"

#include <string>
#include <vector>

// The body of a part that came before its turn, waiting in a part file
// (TPartCollector) of Length bytes with this CRC-32.
struct cWaitingPartFile {
    std::size_t Part = 0; // 1-based
    std::string Path;     // empty: none waits any more
    int64_t Length = 0;
    uint32_t Crc = 0;
};

// Where a kept binary's download stood: its work file and the parts whose
// bytes lie in it, and the parts whose bodies wait in part files (each
// checked against its CRC when the queue was opened).
struct cResumePoint {
    std::string WorkFile;
    std::vector<cPartPlace> Done;
    std::vector<cWaitingPartFile> Waiting;
};

// What a download worker tells the one who keeps its queue on disk
// (TQueueRecorder) about the parts of a binary, and asks it: so a binary
// keeps its work file across a restart (written at offsets, or bodies
// joined in part order), and the parts recorded done, or waiting in part
// files, are not fetched again. Called on the worker's thread; the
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
    // A part's body waits in a part file now (or, with an empty Path, no
    // longer does). True when that is recorded, so a stop may leave the
    // file for the resume.
    virtual bool PartFileKept(const cQueuedBinary& row, const cWaitingPartFile& file) = 0;
    // Whether the binary's work file is named on disk, so a stop may leave
    // it for the resume (else it goes, as it always did).
    virtual bool NamesWorkFile(const cQueuedBinary& row) = 0;
};
