#pragma once

#include "assembly/cBinaryRow.h"
#include "nntp/cPost.h"

#include <vector>

// The plain walk over every open candidate, each reserving all its slots
// at once: slow, but obviously the intended result.
// The indexed assembler must give the same rows in the same order.
std::vector<cBinaryRow> ReferenceAssemble(cPostsArray posts);
