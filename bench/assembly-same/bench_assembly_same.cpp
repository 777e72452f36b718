// Assembles 200,000 overviews that all read "same.jpg (1/2)" (a server
// flooding one subject, or one part reposted over and over) and compares the
// time with a loop that only analyses every subject. Every post opens a
// candidate of its own, so a search that looked at each open candidate of
// the template would grow with the square of the count.
#include "assembly/TBinaryAssembler.h"
#include "util/SubjectAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr size_t kPosts = 200000;

class TCountingSink : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override { Rows += rows.size(); }
    size_t Rows = 0;
};

// The CPU time of this thread, so that other work on a shared machine does
// not enter the ratio.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

int main() {
    cPostsArray posts(kPosts);
    for (size_t i = 0; i < kPosts; ++i) {
        posts[i] = cPost{static_cast<int64_t>(i) + 1,
                         250000,
                         "Poster <p@example.com>",
                         "same.jpg (1/2)",
                         45000.5,
                         {}};
    }
    double ours = 1e9, peer = 1e9;
    size_t rows = 0, open = 0, binaries = 0;
    for (int run = 0; run < 5; ++run) {
        {
            int32_t partNo = 0, partCount = 0;
            std::string templ;
            size_t found = 0;
            const double start = ThreadSeconds();
            for (const cPost& post : posts) {
                found += IsSubjectBinary(post.Subject, partNo, partCount, templ) ? 1 : 0;
            }
            peer = std::min(peer, ThreadSeconds() - start);
            binaries = found;
        }
        {
            cPostsArray copy = posts; // assembly rewrites subjects in place
            TCountingSink sink;
            TBinaryAssembler assembler(sink);
            const double start = ThreadSeconds();
            assembler.AssemblePosts(copy);
            ours = std::min(ours, ThreadSeconds() - start);
            rows = sink.Rows;
            open = assembler.OpenCandidates();
        }
    }
    std::printf("%zu posts of one subject: subject analysis %.3f s (%zu parts), "
                "AssemblePosts %.3f s (%zu rows, %zu candidates left open)\n",
                kPosts, peer, binaries, ours, rows, open);
    std::printf("assembly-same: ours %.3f s, peer %.3f s, ratio %.2f\n", ours, peer, ours / peer);
    return 0;
}
