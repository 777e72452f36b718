/*
 * Takes a tail's low bound from its first post.
 */
#include "assembly/TCacheTail.h"

int64_t TCacheTail::Low() const {
    // An empty tail has no At(0) to read.
    return Count() > 0 ? At(0).ArticleNo : cache_.High();
}
