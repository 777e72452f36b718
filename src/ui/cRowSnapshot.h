#pragma once

#include "assembly/cBinaryRow.h"

#include <memory>
#include <vector>

// The rows of one batch a fetch handed over. The main list keeps its rows in
// such batches and never changes one, so anyone holding a share may read its
// rows for as long as it likes, also after the list has been refilled.
using cRowBatch = std::vector<cBinaryRow>;
using cRowBatches = std::vector<std::shared_ptr<const cRowBatch>>;

// The main list's rows in their shown order at one moment, with a share in
// the batches that own them.
struct cRowSnapshot {
    cRowBatches Batches;
    std::vector<const cBinaryRow*> Rows;
};
