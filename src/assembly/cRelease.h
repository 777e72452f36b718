#pragma once

#include "util/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

// One release as the grouped list shows it: the files of one posting run,
// named after what they have in common.
struct cRelease {
    std::string Name; // the files' common stem, else what the subjects say
    std::string Author;
    int32_t FilesSeen = 0;      // distinct file counters seen (a repost counts once)
    int32_t FilesAnnounced = 0; // the counter's N; FilesSeen for files without one
    uint64_t TotalSize = 0;     // every file listed, reposts too
    int32_t RecoveryBlocks = 0; // par2 blocks its ".volNN+MM.par2" names announce
    // Files listed with a part missing on the server (a recovery set may
    // still repair them); reposts counted as listed.
    int32_t IncompleteFiles = 0;
    TDateTime NewestDate = 0;
    // Indexes of its files in the rows it was grouped from, in the order of
    // their first article numbers.
    std::vector<uint32_t> Files;

    bool operator==(const cRelease&) const = default;
};
