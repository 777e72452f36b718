#include "store/THeaderCache.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Keeps the posts as fetched. Until the file format lands, file-backed
// caches are kept this way too and start empty in every run.
class TMemoryHeaderCache : public THeaderCache {
  public:
    eOpenResult Open() override { return eOpenResult::Empty; }
    const std::string& Message() const override { return message_; }
    int64_t Low() const override { return low_; }
    int64_t High() const override { return high_; }
    size_t Count() const override { return posts_.size(); }
    cCachedPostView At(size_t i) const override {
        const cPost& post = posts_[i];
        return {post.ArticleNo, post.Size,     post.Author,
                post.Subject,   post.DateTime, post.MessageId};
    }
    TDateTime NewestDate() const override {
        TDateTime newest = 0;
        for (const cPost& post : posts_) {
            newest = std::max(newest, post.DateTime);
        }
        return newest;
    }
    uint64_t BytesOnDisk() const override { return 0; }

    bool Add(int64_t from, int64_t to, const cPostsArray& posts) override {
        posts_.insert(posts_.end(), posts.begin(), posts.end());
        std::stable_sort(posts_.begin(), posts_.end(), [](const cPost& a, const cPost& b) {
            return a.ArticleNo < b.ArticleNo;
        });
        low_ = (low_ == 0 && high_ == 0) ? from : std::min(low_, from);
        high_ = std::max(high_, to);
        return true;
    }
    bool DropBelow(int64_t low) override {
        std::erase_if(posts_, [low](const cPost& post) { return post.ArticleNo < low; });
        low_ = std::max(low_, low);
        high_ = std::max(high_, low_);
        return true;
    }
    bool Clear() override {
        posts_.clear();
        low_ = high_ = 0;
        return true;
    }

  private:
    std::string message_;
    cPostsArray posts_;
    int64_t low_ = 0;
    int64_t high_ = 0;
};

} // namespace

std::string THeaderCache::FileIn(const std::string& groupFolder) {
    return (std::filesystem::path(groupFolder) / "Headers.cache").string();
}

std::unique_ptr<THeaderCache> THeaderCache::InMemory() {
    return std::make_unique<TMemoryHeaderCache>();
}

std::unique_ptr<THeaderCache> THeaderCache::ForFile(const std::string& /*file*/) {
    return std::make_unique<TMemoryHeaderCache>();
}

bool THeaderCache::Remove(const std::string& file, std::string& message) {
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error) {
        message = "Unable to remove " + file + ": " + error.message();
        return false;
    }
    return true;
}
