#include "assembly/CachedAssembly.h"

#include "assembly/TCacheTail.h"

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

cCachedAssemblyResult AssembleFromCache(THeaderCache& cache, int64_t low,
                                        TBinaryAssembler& assembler) {
    const TCacheTail tail(cache, FirstCachedFrom(cache, low));
    cCachedAssemblyResult result;
    result.Posts = static_cast<int64_t>(tail.Count());
    StoredAssemblyFile::TReader kept;
    if (cache.OpenStoredAssembly(low, kept) && kept.Posts() == tail.Count()) {
        result.Replayed = true;
        result.Ok = assembler.ReplayCache(tail, kept);
        return result;
    }
    cStoredAssembly stored;
    const bool keep = cache.KeepsAssembly();
    assembler.RecordInto(keep ? &stored : nullptr);
    result.Ok = assembler.AssembleCache(tail);
    assembler.RecordInto(nullptr);
    if (keep && result.Ok && !assembler.Stopped()) {
        stored.Low = low;
        stored.High = cache.High();
        stored.First = FirstCachedFrom(cache, low);
        stored.Posts = tail.Count();
        result.KeepFailed = !cache.StoreAssembly(stored);
    }
    return result;
}
