#pragma once

#include "assembly/TBinaryAssembler.h"
#include "store/THeaderCache.h"

#include <cstddef>
#include <cstdint>

// The first cached post numbered low or higher.
size_t FirstCachedFrom(const THeaderCache& cache, int64_t low);

// What AssembleFromCache did.
struct cCachedAssemblyResult {
    bool Ok = false;        // as the assembler's result: false on a failure
    int64_t Posts = 0;      // the posts the rows are made from
    bool Replayed = false;  // made again from the assembly the cache kept
    bool KeepFailed = false; // the cache could not keep this assembly (its Message says why)
};

// The rows of the cache's posts from article low up, handed to the
// assembler's sink. When the cache kept the assembly of exactly these
// posts, the rows are made again from it, without walking the posts;
// otherwise the posts are assembled (in article order, so the rows are
// those of one XOVER over the range) and a complete assembly is kept for
// the next time.
cCachedAssemblyResult AssembleFromCache(THeaderCache& cache, int64_t low,
                                        TBinaryAssembler& assembler);
