#pragma once

#include "util/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

// One overview line as XOVER delivers it. A zeroed record is an unused slot.
struct cPost {
    int64_t ArticleNo = 0;
    int32_t Size = 0; // byte count of the overview; 0 when not an integer
    std::string Author;
    std::string Subject;
    TDateTime DateTime = 0; // local time; 0 when unreadable
    // "<...>", the overview's fifth field; empty when it was not a plain
    // message-id (NormalizedMessageId).
    std::string MessageId;
};

using cPostsArray = std::vector<cPost>;
