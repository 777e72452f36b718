#pragma once

#include "assembly/TBinaryAssembler.h"
#include "store/THeaderCache.h"

#include <cstddef>
#include <cstdint>

// The first cached post numbered low or higher.
size_t FirstCachedFrom(const THeaderCache& cache, int64_t low);

// What AssembleFromCache did.
struct cCachedAssemblyResult {
    bool Ok = false;       // as the assembler's result: false on a failure
    int64_t Posts = 0;     // the posts the rows are made from
    bool Replayed = false; // made again from the assembly the cache kept
    // A complete walk of a cache that keeps assemblies: what KeepAssembly
    // keeps (its texts are views into the cache, valid while it is unchanged).
    bool ToKeep = false;
    cStoredAssembly Found;
};

// The rows of the cache's posts from article low up, handed to the
// assembler's sink. When the cache kept the assembly of exactly these
// posts, the rows are made again from it, without walking the posts;
// otherwise the posts are assembled in article order, so the rows are
// those of one XOVER over the range.
cCachedAssemblyResult AssembleFromCache(const THeaderCache& cache, int64_t low,
                                        TBinaryAssembler& assembler);
// Keeps a complete walk's assembly in the cache, unchanged since, for the
// next time; done once the rows are shown, since a big group's takes a
// moment. False when keeping it failed (the cache's Message says why).
bool KeepAssembly(THeaderCache& cache, const cCachedAssemblyResult& result);
