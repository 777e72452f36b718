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
    bool operator==(const cTemplateKey&) const = default;
};

// One candidate file being assembled during one fetch.
struct cTopThread {
    cTopThread(const cTemplateKey* key, uint32_t firstPost, int32_t partCount)
        : Key(key), FirstPost(firstPost), Parts(partCount) {}

    TDateTime DateTime = 0; // date of the post matched to part 1; 0 until then
    // The template and part count, shared with the candidate index (which owns
    // the text) so that many candidates do not copy it.
    const cTemplateKey* Key = nullptr;
    uint32_t FirstPost = 0; // index of the post that started it: gives Author
    TPartSlots Parts;
};
