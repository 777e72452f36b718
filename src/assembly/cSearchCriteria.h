#pragma once

#include "util/DateTime.h"

#include <cstdint>
#include <string>

// What the search window asks of a row: up to five criteria, each with its
// tick. Texts are matched as substrings ignoring letter case; an empty text
// never matches. Numbers and dates compare with ">=" (AtLeast) or "<="
// (AtMost), the limit included.
struct cSearchCriteria {
    enum TComparison { AtLeast, AtMost };

    bool SubjectChecked = false;
    std::string SubjectText;
    bool AuthorChecked = false;
    std::string AuthorText;
    bool SizeChecked = false;
    TComparison SizeComparison = AtLeast;
    int64_t SizeLimit = 0; // bytes
    bool DateChecked = false;
    TComparison DateComparison = AtLeast;
    TDateTime DateLimit = 0; // time of day included
    bool PartsChecked = false;
    TComparison PartsComparison = AtLeast;
    int32_t PartsLimit = 0;
};
