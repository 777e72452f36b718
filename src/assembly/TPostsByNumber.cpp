#include "assembly/TPostsByNumber.h"

#include <algorithm>

TPostsByNumber::TPostsByNumber(const cPostsArray& posts) : posts_(posts) {
    for (size_t i = 1; i < posts_.size() && inOrder_; ++i) {
        inOrder_ = posts_[i - 1].ArticleNo < posts_[i].ArticleNo;
    }
    if (inOrder_) {
        return;
    }
    order_.resize(posts_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        order_[i] = static_cast<uint32_t>(i);
    }
    std::stable_sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
        return posts_[a].ArticleNo < posts_[b].ArticleNo;
    });
}

const cPost* TPostsByNumber::Find(int64_t articleNo) const {
    if (posts_.empty()) {
        return nullptr;
    }
    if (!inOrder_) {
        auto it = std::lower_bound(
            order_.begin(), order_.end(), articleNo,
            [this](uint32_t index, int64_t number) { return posts_[index].ArticleNo < number; });
        return it != order_.end() && posts_[*it].ArticleNo == articleNo ? &posts_[*it] : nullptr;
    }
    // Numbers rise by at least one per post, so the post sits at most at
    // (articleNo - first): there when nothing was missing, a little before
    // it when some were. Steps back doubling, then halves the last step.
    const int64_t first = posts_.front().ArticleNo;
    if (articleNo < first) {
        return nullptr;
    }
    const auto last = static_cast<int64_t>(posts_.size()) - 1;
    int64_t high = std::min(articleNo - first, last);
    int64_t step = 1;
    int64_t low = high;
    while (low > 0 && posts_[static_cast<size_t>(low)].ArticleNo > articleNo) {
        high = low;
        low = std::max<int64_t>(low - step, 0);
        step *= 2;
    }
    // posts_[low] <= articleNo < posts_[high] unless low == high.
    const auto begin = posts_.begin() + low;
    const auto end = posts_.begin() + high + 1;
    auto it = std::lower_bound(begin, end, articleNo, [](const cPost& post, int64_t number) {
        return post.ArticleNo < number;
    });
    return it != end && it->ArticleNo == articleNo ? &*it : nullptr;
}
