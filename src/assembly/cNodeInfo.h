#pragma once

#include "assembly/TPartIds.h"
#include "util/DateTime.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The data of one row of the main list: one binary, complete or (when its
// list asks for them) with parts the server never showed. The download
// queue keeps its own copy, so the list can be refilled while it runs.
struct cNodeInfo {
    // Sum of the parts' overview byte counts, those below 0 counted as 0:
    // never negative, and past 4 GiB for large binaries.
    uint64_t TotalSize = 0;
    TDateTime DateTime = 0; // date of part 1's post
    // One per part, part 1 first; 0 for a part not seen. A binary read from
    // an NZB file has none: its parts are asked for by message-id alone.
    std::vector<int64_t> ArticleNumbers;
    // One per part, part 1 first, "<...>"; an empty one when the overview
    // gave no usable id (or the NZB file has no segment with that number).
    TPartIds MessageIds;
    // One per part, part 1 first: the overview's (or the NZB's) byte count,
    // from 0 up.
    std::vector<int32_t> PartSizes;
    // Parts announced but never seen (article 0, no id, size 0): kept so
    // that a file a recovery set may still repair is listed with its gaps.
    size_t PartsMissing = 0;

    // Every part by number and by id; an NZB file's binary only by id.
    size_t PartCount() const { return std::max(ArticleNumbers.size(), MessageIds.size()); }
    bool ByMessageId() const { return ArticleNumbers.empty(); }
    size_t PartsSeen() const { return PartCount() - PartsMissing; }
    bool IsComplete() const { return PartsMissing == 0; }
    // Part k (1-based) has nothing to ask the server for: never seen, or a
    // gap in an NZB file's segment numbers.
    bool LacksPart(size_t k) const {
        return ByMessageId() ? MessageIds[k - 1].empty() : ArticleNumbers[k - 1] == 0;
    }

    bool operator==(const cNodeInfo&) const = default;
};
