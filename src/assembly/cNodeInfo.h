#pragma once

#include "util/DateTime.h"

#include <cstdint>
#include <vector>

// The data of one row of the main list: one complete binary. The download
// queue keeps its own copy, so the list can be refilled while it runs.
struct cNodeInfo {
    int64_t TotalSize = 0;               // sum of the parts' overview byte counts
    TDateTime DateTime = 0;              // date of part 1's post
    std::vector<int64_t> ArticleNumbers; // one per part, part 1 first
};
