#pragma once

#include "assembly/TPartSlots.h"
#include "util/DateTime.h"

#include <cstdint>
#include <string>

// The key candidates are filed under: posts meet only when both the template
// (exact, case-sensitive) and the announced part count are equal.
struct cTemplateKey {
    std::string Template; // e.g. "holiday.jpg (%d/5)"
    int32_t PartCount = 0;
};

struct cCandidateEntry;

// One candidate file being assembled during one fetch.
struct cTopThread {
    cTopThread(cCandidateEntry* entry, uint32_t firstPost, int32_t partCount)
        : Entry(entry), FirstPost(firstPost), Parts(partCount) {}

    TDateTime DateTime = 0; // date of the post matched to part 1; 0 until then
    // Where the candidate is filed: its template and part count, shared with
    // the other candidates of the key so that they do not copy the text.
    cCandidateEntry* Entry = nullptr;
    uint32_t FirstPost = 0; // index of the post that started it: gives Author
    TPartSlots Parts;
};
