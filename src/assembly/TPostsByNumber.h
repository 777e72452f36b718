#pragma once

#include "nntp/cPost.h"

#include <cstdint>
#include <vector>

// Finds a fetch's post by its article number, to give a complete binary's
// parts their message-ids and sizes. An XOVER reply comes in article order,
// mostly without gaps, so a number is looked for first where a gapless
// list would hold it, then searched for between there and the start; a
// reply that came in another order gets a sorted index once.
class TPostsByNumber {
  public:
    explicit TPostsByNumber(const cPostsArray& posts);

    // The post with this number; null when there is none.
    const cPost* Find(int64_t articleNo) const;

  private:
    const cPostsArray& posts_;
    bool inOrder_ = true;
    std::vector<uint32_t> order_; // post indices by number, when not in order
};
