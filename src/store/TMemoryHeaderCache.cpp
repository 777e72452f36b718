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
    return AddMoved(from, to, cPostsArray(posts));
}

bool TMemoryHeaderCache::AddMoved(int64_t from, int64_t to, cPostsArray&& posts) {
    const auto byArticle = [](const cPost& a, const cPost& b) { return a.ArticleNo < b.ArticleNo; };
    const auto sameArticle = [](const cPost& a, const cPost& b) {
        return a.ArticleNo == b.ArticleNo;
    };
    // A fetch's chunks come ascending, each above the last: they are
    // appended as they are, without sorting or merging the whole cache.
    if (!posts.empty() && std::is_sorted(posts.begin(), posts.end(), byArticle) &&
        (posts_.empty() || posts.front().ArticleNo > posts_.back().ArticleNo) &&
        !range_.Covers(posts.front().ArticleNo) &&
        std::adjacent_find(posts.begin(), posts.end(), sameArticle) == posts.end()) {
        if (posts_.empty()) {
            posts_ = std::move(posts);
        } else {
            posts_.insert(posts_.end(), std::make_move_iterator(posts.begin()),
                          std::make_move_iterator(posts.end()));
        }
        range_.Extend(from, to);
        return true;
    }
    // Articles inside the covered range are cached already: a fetch that
    // overlaps it must not list them twice.
    const cCacheRange before = range_;
    const size_t oldCount = posts_.size();
    for (cPost& post : posts) {
        if (!before.Covers(post.ArticleNo)) {
            posts_.push_back(std::move(post));
        }
    }
    std::stable_sort(posts_.begin() + static_cast<std::ptrdiff_t>(oldCount), posts_.end(),
                     byArticle);
    std::inplace_merge(posts_.begin(), posts_.begin() + static_cast<std::ptrdiff_t>(oldCount),
                       posts_.end(), byArticle);
    // One overview per article, the first one given.
    posts_.erase(std::unique(posts_.begin(), posts_.end(), sameArticle), posts_.end());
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
