// Assembles one million synthetic overview posts and compares the time with
// a loop that only analyses every subject (work no assembly can avoid).
//
// The stream: about 50,000 files of 1 to 100 parts (most of them small),
// posted by several posters at once so that their parts interleave, with
// 5 % of the posts reposts of an earlier part, 10 % posts that are not parts
// and 2 % of the files missing a part. Every post carries a message-id of
// the usual length, as the overviews do, which assembly hands to the rows.
#include "ReferenceAssembler.h"
#include "assembly/TBinaryAssembler.h"
#include "common/BenchClock.h"
#include "common/PostStream.h"
#include "common/ProcessStatus.h"
#include "util/SubjectAnalysis.h"
#include "util/Utils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kPosts = 1000000;
constexpr size_t kReferenceSlice = 100000;

class TCountingSink : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override {
        Rows += rows.size();
        for (const cBinaryRow& row : rows) {
            IdBytes += row.Info.MessageIds.HeapBytes();
        }
    }
    size_t Rows = 0;
    size_t IdBytes = 0; // what the rows' message-ids take
};

cPostsArray MakePosts(std::mt19937_64& rng, int32_t* files) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<cTimedPost> timed;
    timed.reserve(kPosts + kPosts / 10);
    const size_t parts = kPosts * 85 / 100;
    int32_t file = 0;
    size_t made = 0;
    while (made < parts) {
        ++file;
        const double u = unit(rng);
        const int32_t count = 1 + static_cast<int32_t>(99 * std::pow(u, 5.0));
        const double start = unit(rng);
        const double span = 0.002 + 0.01 * unit(rng); // one poster's upload window
        const bool incomplete = unit(rng) < 0.02;
        const int32_t missing = incomplete ? 1 + static_cast<int32_t>(rng() % count) : 0;
        const std::string author = "Poster " + std::to_string(file % 997) + " <poster" +
                                   std::to_string(file % 997) + "@example.com>";
        const char* space = file % 100 == 0 ? "%20" : " ";
        for (int32_t part = 1; part <= count; ++part, ++made) {
            if (part == missing) {
                continue;
            }
            char subject[160];
            std::snprintf(subject, sizeof subject,
                          "holiday pictures -%s\"file%06d.rar\" yEnc (%02d/%d)", space, file, part,
                          count);
            const double order = start + span * (part - 0.5 * unit(rng)) / count;
            timed.push_back({order, cPost{0,
                                          250000 + static_cast<int32_t>(rng() % 250000),
                                          author,
                                          subject,
                                          45000.5 + file,
                                          {}}});
        }
    }
    *files = file;
    return FinishPostStream(timed, kPosts, 997, rng);
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

cTimes TimeAssembly(const cPostsArray& original, size_t* rows) {
    cPostsArray posts = original; // also because assembly rewrites subjects in place
    TCountingSink sink;
    TBinaryAssembler assembler(sink);
    const auto start = std::chrono::steady_clock::now();
    const double processor = ThreadSeconds();
    assembler.AssemblePosts(posts);
    const cTimes times{Seconds(start), ThreadSeconds() - processor};
    *rows = sink.Rows;
    return times;
}

// Both timed loops read a fresh copy of the posts: a copy lays each post's
// texts out in post order, as the fetch does, while the posts as made lie
// all over the heap after their sort, which makes every read a wait.
cTimes TimeAnalysis(const cPostsArray& original, size_t* binaries) {
    const cPostsArray posts = original;
    int32_t partNo = 0, partCount = 0;
    std::string templ;
    size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    const double processor = ThreadSeconds();
    for (const cPost& post : posts) {
        found += IsSubjectBinary(post.Subject, partNo, partCount, templ) ? 1 : 0;
    }
    const cTimes times{Seconds(start), ThreadSeconds() - processor};
    *binaries = found;
    return times;
}

} // namespace

int main() {
    std::mt19937_64 rng(20261215);
    int32_t files = 0;
    cPostsArray posts = MakePosts(rng, &files);
    size_t textBytes = 0;
    size_t idBytes = 0;
    size_t postIdHeap = 0; // a post's id longer than the string keeps inline has a block of its own
    for (const cPost& post : posts) {
        textBytes += post.Subject.size() + post.Author.size();
        idBytes += post.MessageId.size();
        if (post.MessageId.capacity() > std::string().capacity()) {
            postIdHeap += post.MessageId.capacity() + 1;
        }
    }
    // Memory first, on a heap handed back to the system: the posts as the
    // fetch holds them, then the peak while assembling them in place.
    malloc_trim(0);
    const long long withPosts = StatusKiB("VmRSS");
    ResetPeak();
    size_t rows = 0;
    size_t rowIdBytes = 0;
    {
        TCountingSink sink;
        TBinaryAssembler assembler(sink);
        assembler.AssemblePosts(posts);
        rows = sink.Rows;
        rowIdBytes = sink.IdBytes;
    }
    const long long peak = StatusKiB("VmHWM");
    std::printf("files: %d, posts: %zu, subject+author text %.1f MB, message-ids %.1f MB\n", files,
                posts.size(), textBytes / 1e6, idBytes / 1e6);
    std::printf("resident with the posts %.1f MB (%.2f x text); peak while assembling %.1f MB "
                "(%.2f x text); assembly's own share %.1f MB (%.2f x text)\n",
                withPosts / 1024.0, withPosts * 1024.0 / textBytes, peak / 1024.0,
                peak * 1024.0 / textBytes, (peak - withPosts) / 1024.0,
                (peak - withPosts) * 1024.0 / textBytes);
    std::printf("message-ids: %.1f MB in the posts (their own blocks), %.1f MB in the rows "
                "(one text and its offsets per row, %zu rows)\n",
                postIdHeap / 1e6, rowIdBytes / 1e6, rows);

    // The timed runs start from the posts as the server sent them.
    rng.seed(20261215);
    posts = MakePosts(rng, &files);
    cTimes ours, peer;
    size_t binaries = 0;
    for (int run = 0; run < 5; ++run) {
        peer.KeepBest(TimeAnalysis(posts, &binaries));
        ours.KeepBest(TimeAssembly(posts, &rows));
    }
    std::printf("subject analysis alone: %.3f s, processor %.3f s (%zu parts)\n", peer.Wall,
                peer.Processor, binaries);
    std::printf("AssemblePosts: %.3f s, processor %.3f s (%zu rows)\n", ours.Wall, ours.Processor,
                rows);

    const cPostsArray slice(posts.begin(), posts.begin() + kReferenceSlice);
    size_t sliceRows = 0;
    const double oursSlice = TimeAssembly(slice, &sliceRows).Wall;
    const auto start = std::chrono::steady_clock::now();
    const size_t referenceRows = ReferenceAssemble(slice).size();
    const double reference = Seconds(start);
    std::printf("slice of %zu posts: ours %.3f s (%zu rows), linear search %.3f s (%zu rows)\n",
                slice.size(), oursSlice, sliceRows, reference, referenceRows);

    std::printf("elapsed: ours %.3f s, peer %.3f s, ratio %.2f\n", ours.Wall, peer.Wall,
                ours.Wall / peer.Wall);
    // Processor time: on a shared machine the elapsed time also holds the
    // other processes' turns.
    std::printf("assembly: ours %.3f s, peer %.3f s, ratio %.2f\n", ours.Processor, peer.Processor,
                ours.Processor / peer.Processor);
    return 0;
}
