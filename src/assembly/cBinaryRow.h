#pragma once

#include "assembly/cNodeInfo.h"

#include <cstdint>
#include <string>

// One binary as the main list holds it: the caption and author
// texts, and the values (part count, size, date) that the windows and the
// companion turn into texts of their own when they show a row.
struct cBinaryRow {
    // The subject of part 1's post as the assembly read it (encoded words
    // decoded), e.g. '[1/9] - "big.bin" yEnc (01/04)'; of an incomplete
    // binary, that of the lowest part seen.
    std::string Caption;
    std::string Author; // author of the post that started the candidate, decoded
    cNodeInfo Info;

    // The number of parts the subject announced, the missing ones of an
    // incomplete binary included.
    int32_t PartCount() const { return static_cast<int32_t>(Info.ArticleNumbers.size()); }

    bool IsComplete() const { return Info.IsComplete(); }

    bool operator==(const cBinaryRow&) const = default;
};
