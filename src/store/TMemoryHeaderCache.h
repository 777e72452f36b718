#pragma once

#include "store/THeaderCache.h"
#include "store/cCacheRange.h"

// A header cache that keeps the posts as fetched, for a run only: the
// companion's --no-cache, and a group whose cache file cannot be used.
class TMemoryHeaderCache : public THeaderCache {
  public:
    eOpenResult Open() override { return eOpenResult::Empty; }
    const std::string& Message() const override { return message_; }
    int64_t Low() const override { return range_.Low; }
    int64_t High() const override { return range_.High; }
    size_t Count() const override { return posts_.size(); }
    cCachedPostView At(size_t i) const override;
    TDateTime NewestDate() const override;
    uint64_t BytesOnDisk() const override { return 0; }

    bool Add(int64_t from, int64_t to, const cPostsArray& posts) override;
    bool AddMoved(int64_t from, int64_t to, cPostsArray&& posts) override;
    bool DropBelow(int64_t low) override;
    bool Clear() override;

    // The text Message() gives from now on.
    void SetMessage(std::string message) { message_ = std::move(message); }

  private:
    std::string message_;
    cPostsArray posts_;
    cCacheRange range_;
};
