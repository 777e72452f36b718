// Creates a group on the private news server and feeds it count small
// articles (parts of 20-part files), for the fetch-link benchmark:
//   hz_bench_fetch_link_feed GROUP COUNT
#include "support/InnServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hz_bench_fetch_link_feed GROUP COUNT\n");
        return 2;
    }
    const std::string group = argv[1];
    const int count = std::atoi(argv[2]);
    const InnServer inn;
    if (!inn.Configured()) {
        std::fprintf(stderr, "%s\n", InnServer::kSkipMessage);
        return 1;
    }
    std::string error;
    if (!inn.CreateGroup(group, &error)) {
        std::fprintf(stderr, "newgroup: %s\n", error.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    if (const std::string failure = FeedSmallArticles(inn, group, count); !failure.empty()) {
        std::fprintf(stderr, "feeding: %s\n", failure.c_str());
        return 1;
    }
    std::printf("fed %d articles in %.1f s\n", count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
