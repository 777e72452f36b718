#pragma once

#include "assembly/cBinaryRow.h"
#include "assembly/cRelease.h"

#include <vector>

// What the grouped list's selection holds of one release: the whole release
// when its row is selected, else the files of it selected on their own.
struct cSelectedRelease {
    cRelease Release;
    bool Whole = true;
    std::vector<cBinaryRow> Rows; // in the order the list shows them
};
