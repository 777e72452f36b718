#pragma once

#include "nntp/cPost.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

// A post of a synthetic stream with the moment it was posted, as a share
// of the stream's time.
struct cTimedPost {
    double Order;
    cPost Post;
};

// Makes the parts posted so far into a stream as a server's overviews hold
// it: 5 % of total reposts (a copy of an earlier part, a little later),
// then posts that are no parts up to total, all in the order they were
// posted, numbered from 1, each with a message-id of the usual length
// naming one of posterHosts hosts.
inline cPostsArray FinishPostStream(std::vector<cTimedPost>& timed, size_t total,
                                    size_t posterHosts, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const size_t reposts = total * 5 / 100;
    for (size_t i = 0; i < reposts; ++i) {
        cTimedPost copy = timed[rng() % timed.size()];
        copy.Order += 0.01 * unit(rng);
        timed.push_back(std::move(copy));
    }
    while (timed.size() < total) {
        char subject[160];
        std::snprintf(subject, sizeof subject, "Re: question about my setup %u - any ideas?",
                      static_cast<unsigned>(rng() % 100000));
        timed.push_back({unit(rng), cPost{0, 2000, "Reader <reader@example.net>", subject, 0, {}}});
    }
    std::sort(timed.begin(), timed.end(),
              [](const cTimedPost& a, const cTimedPost& b) { return a.Order < b.Order; });
    cPostsArray posts;
    posts.reserve(timed.size());
    for (size_t i = 0; i < timed.size(); ++i) {
        timed[i].Post.ArticleNo = static_cast<int64_t>(i) + 1;
        char id[80];
        std::snprintf(id, sizeof id, "<%zu.%08llx$gps@news.poster%03zu.example.com>", i,
                      static_cast<unsigned long long>(rng() & 0xffffffff), i % posterHosts);
        timed[i].Post.MessageId = id;
        posts.push_back(std::move(timed[i].Post));
    }
    return posts;
}
