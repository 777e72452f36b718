#include "store/TMemoryHeaderCache.h"

#include <algorithm>

cCachedPostView TMemoryHeaderCache::At(size_t i) const {
    const cPost& post = posts_[i];
    return {post.ArticleNo, post.Size, post.Author, post.Subject, post.DateTime, post.MessageId};
}

TDateTime TMemoryHeaderCache::NewestDate() const {
    TDateTime newest = 0;
    for (const cPost& post : posts_) {
        newest = std::max(newest, post.DateTime);
    }
    return newest;
}

bool TMemoryHeaderCache::Add(int64_t from, int64_t to, const cPostsArray& posts) {
    // Articles inside the covered range are cached already: a fetch that
    // overlaps it must not list them twice.
    const cCacheRange before = range_;
    const size_t oldCount = posts_.size();
    for (const cPost& post : posts) {
        if (!before.Covers(post.ArticleNo)) {
            posts_.push_back(post);
        }
    }
    const auto byArticle = [](const cPost& a, const cPost& b) { return a.ArticleNo < b.ArticleNo; };
    std::stable_sort(posts_.begin() + static_cast<std::ptrdiff_t>(oldCount), posts_.end(),
                     byArticle);
    std::inplace_merge(posts_.begin(), posts_.begin() + static_cast<std::ptrdiff_t>(oldCount),
                       posts_.end(), byArticle);
    // One overview per article, the first one given.
    posts_.erase(
        std::unique(posts_.begin(), posts_.end(),
                    [](const cPost& a, const cPost& b) { return a.ArticleNo == b.ArticleNo; }),
        posts_.end());
    range_.Extend(from, to);
    return true;
}

bool TMemoryHeaderCache::DropBelow(int64_t low) {
    std::erase_if(posts_, [low](const cPost& post) { return post.ArticleNo < low; });
    range_.RaiseLow(low);
    return true;
}

bool TMemoryHeaderCache::Clear() {
    posts_.clear();
    range_ = {};
    return true;
}
