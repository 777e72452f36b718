#pragma once

#include "assembly/cNodeInfo.h"

#include <cstdint>
#include <string>

// One row of a download queue: a binary waiting for its turn. The queue
// keeps its own copy of the row's data, so the main list may be refilled
// meanwhile.
struct cQueuedBinary {
    uint64_t Id = 0;       // tells the row apart from the others of its queue
    std::string Newsgroup; // the group it was listed in when queued
    std::string Subject;   // the main list row's caption
    cNodeInfo Info;
    uint64_t JobId = 0; // the job it belongs to (the queue sets it)
    // The job's folder below the download folder, where it is decoded to;
    // "" for the download folder itself.
    std::string Folder;
};
