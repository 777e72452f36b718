#pragma once

#include "store/THeaderCache.h"

#include <cstddef>
#include <string>

// The posts of a cache from one index on, as a cache of their own, read
// only: what a fetch with its limit on assembles (the newest articles of a
// cache that holds older ones too), without copying a post. Valid while
// the cache it looks into is open and unchanged.
class TCacheTail : public THeaderCache {
  public:
    TCacheTail(const THeaderCache& cache, size_t first) : cache_(cache), first_(first) {}

    eOpenResult Open() override { return eOpenResult::Loaded; }
    const std::string& Message() const override { return cache_.Message(); }
    int64_t Low() const override;
    int64_t High() const override { return cache_.High(); }
    size_t Count() const override { return cache_.Count() - first_; }
    cCachedPostView At(size_t i) const override { return cache_.At(first_ + i); }
    cCachedPostFacts Facts(size_t i) const override { return cache_.Facts(first_ + i); }
    int64_t ArticleNoAt(size_t i) const override { return cache_.ArticleNoAt(first_ + i); }
    std::string_view MessageIdAt(size_t i) const override { return cache_.MessageIdAt(first_ + i); }
    cCachedPartRef PartRefAt(size_t i) const override { return cache_.PartRefAt(first_ + i); }
    std::shared_ptr<const void> LendMessageIds() const override {
        return cache_.LendMessageIds();
    }
    TDateTime NewestDate() const override { return cache_.NewestDate(); }
    uint64_t BytesOnDisk() const override { return 0; }

    // Read only: nothing is changed through a tail.
    bool Add(int64_t, int64_t, const cPostsArray&) override { return false; }
    bool DropBelow(int64_t) override { return false; }
    bool Clear() override { return false; }

  private:
    const THeaderCache& cache_;
    const size_t first_;
};
