#pragma once

#include <cstdint>

// One part of a candidate file that a post has been matched to. Subjects are
// not stored per part: only part 1's is ever shown (the row's caption), and
// it is read from part 1's post when the row is made.
struct cExpectedPart {
    int32_t PartNo = 0;     // 1-based; 0 marks an empty slot of a dense table
    int32_t Size = 0;       // the matched post's overview byte count
    uint32_t PostIndex = 0; // the matched post in the fetch's posts: its
                            // number and message-id are read from there
                            // when the file is complete, without a search
};
