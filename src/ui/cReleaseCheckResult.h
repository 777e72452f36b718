#pragma once

#include "postprocess/ReleaseRecoveryCheck.h"

#include <string>

// What an availability check found of one release of the grouped list,
// known by its name and poster: the list groups anew as rows come, so a
// release is no fixed object.
struct cReleaseCheckResult {
    std::string Name;
    std::string Author;
    cReleaseAvailability Found;
};
