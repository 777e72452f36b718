/*
 * Turns cached posts from an article number up into rows, replaying a stored assembly when its
 * post count matches and walking the posts otherwise. A complete walk is recorded in the result,
 * which KeepAssembly later stores.
 */
#include "assembly/CachedAssembly.h"

#include "assembly/TCacheTail.h"

// A binary search, so article numbers must ascend with the index. Articles 5, 8, 12 with low 8
// give 1; if all are lower, the result is Count().
size_t FirstCachedFrom(const THeaderCache& cache, int64_t low) {
    size_t first = 0;
    size_t count = cache.Count();
    while (count > 0) {
        const size_t half = count / 2;
        if (cache.ArticleNoAt(first + half) < low) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

cCachedAssemblyResult AssembleFromCache(const THeaderCache& cache, int64_t low,
                                        TBinaryAssembler& assembler) {
    const size_t first = FirstCachedFrom(cache, low);
    const TCacheTail tail(cache, first);
    cCachedAssemblyResult result;
    result.Posts = static_cast<int64_t>(tail.Count());
    StoredAssemblyFile::TReader kept;
    if (cache.OpenStoredAssembly(low, kept) && kept.Posts() == tail.Count()) {
        result.Replayed = true;
        result.Ok = assembler.ReplayCache(tail, kept);
        return result;
    }
    const bool keep = cache.KeepsAssembly();
    assembler.RecordInto(keep ? &result.Found : nullptr);
    result.Ok = assembler.AssembleCache(tail);
    // Detached before returning, because the assembler outlives this call's local result.
    assembler.RecordInto(nullptr);
    // A stopped walk still returns true, so Stopped is asked separately.
    result.ToKeep = keep && result.Ok && !assembler.Stopped();
    if (result.ToKeep) {
        result.Found.Low = low;
        result.Found.High = cache.High();
        result.Found.First = first;
        result.Found.Posts = tail.Count();
    } else {
        result.Found.Clear();
    }
    return result;
}

bool KeepAssembly(THeaderCache& cache, const cCachedAssemblyResult& result) {
    // Having nothing to keep counts as success.
    return !result.ToKeep || cache.StoreAssembly(result.Found);
}
