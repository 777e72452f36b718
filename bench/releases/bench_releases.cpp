// Groups the rows of one million synthetic overview posts into releases and
// compares assembly + grouping with the assembly alone.
//
// The stream: releases of 5 to 60 files (archive volumes, a par2 index and
// recovery volumes, an nfo), a fifth of them under random names, each file
// of 1 to 100 parts, posted by several posters at once so that their parts
// interleave, with 5 % reposts of an earlier part and 10 % posts that are
// not parts.
#include "assembly/ReleaseGrouping.h"
#include "assembly/TBinaryAssembler.h"
#include "common/BenchClock.h"
#include "common/PostStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kPosts = 1000000;

class TCollectingSink : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override {
        for (cBinaryRow& row : rows) {
            Rows.push_back(std::move(row));
        }
    }
    std::vector<cBinaryRow> Rows;
};

std::string FileName(const std::string& stem, bool obfuscated, std::mt19937_64& rng, int file,
                     int files) {
    if (obfuscated) {
        char hex[40];
        std::snprintf(hex, sizeof hex, "%016llx%08llx", static_cast<unsigned long long>(rng()),
                      static_cast<unsigned long long>(rng() & 0xffffffff));
        return std::string(hex) + (file == 1 ? ".par2" : ".bin");
    }
    const int volumes = files - 4;
    if (file == 1) {
        return stem + ".par2";
    }
    if (file <= 1 + volumes) {
        char part[24];
        std::snprintf(part, sizeof part, ".part%02d.rar", file - 1);
        return stem + part;
    }
    if (file < files) {
        const int k = file - 1 - volumes; // 1, 2
        return stem + ".vol" + std::to_string((1 << k) - 1) + "+" + std::to_string(1 << k) +
               ".par2";
    }
    return stem + ".nfo";
}

cPostsArray MakePosts(std::mt19937_64& rng, int32_t* releases, int32_t* files) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<cTimedPost> timed;
    timed.reserve(kPosts + kPosts / 10);
    const size_t parts = kPosts * 85 / 100;
    size_t made = 0;
    int32_t release = 0;
    int32_t file = 0;
    while (made < parts) {
        ++release;
        const int poster = release % 397;
        const std::string author = "Poster " + std::to_string(poster) + " <poster" +
                                   std::to_string(poster) + "@example.com>";
        const int count = 5 + static_cast<int>(rng() % 56);
        const bool obfuscated = release % 5 == 0;
        const std::string stem = "release" + std::to_string(release) + ".2026.x264";
        const double start = unit(rng);
        const double span = 0.002 + 0.01 * unit(rng); // the poster's upload window
        for (int f = 1; f <= count && made < parts; ++f) {
            ++file;
            const std::string name = FileName(stem, obfuscated, rng, f, count);
            const int32_t partCount = 1 + static_cast<int32_t>(99 * std::pow(unit(rng), 5.0));
            for (int32_t part = 1; part <= partCount; ++part, ++made) {
                char subject[200];
                std::snprintf(subject, sizeof subject, "[%02d/%02d] - \"%s\" yEnc (%02d/%d)", f,
                              count, name.c_str(), part, partCount);
                const double order =
                    start + span * (f - 1 + (part - 0.5 * unit(rng)) / partCount) / count;
                timed.push_back({order, cPost{0,
                                              250000 + static_cast<int32_t>(rng() % 250000),
                                              author,
                                              subject,
                                              45000.5 + order,
                                              {}}});
            }
        }
    }
    *releases = release;
    *files = file;
    return FinishPostStream(timed, kPosts, 397, rng);
}

// One pass: the assembly of a fresh copy of the posts, then the grouping
// of the rows it gave, each timed. Both figures come from the same pass, so
// the heap as the pass before left it weighs on both alike.
struct cPassTimes {
    cTimes Assembly;
    cTimes Both;
};

cPassTimes TimePass(const cPostsArray& original, size_t* rows, size_t* releases) {
    cPostsArray posts = original; // assembly rewrites subjects in place
    TCollectingSink sink;
    TBinaryAssembler assembler(sink);
    const auto start = std::chrono::steady_clock::now();
    const double processor = ThreadSeconds();
    assembler.AssemblePosts(posts);
    const cTimes assembly{Seconds(start), ThreadSeconds() - processor};
    *releases = GroupIntoReleases(sink.Rows).size();
    const cTimes both{Seconds(start), ThreadSeconds() - processor};
    *rows = sink.Rows.size();
    return {assembly, both};
}

} // namespace

int main() {
    std::mt19937_64 rng(20270102);
    int32_t releases = 0, files = 0;
    const cPostsArray posts = MakePosts(rng, &releases, &files);
    std::printf("posted: %d releases, %d files, %zu posts\n", releases, files, posts.size());
    cPassTimes best;
    size_t rows = 0, grouped = 0;
    for (int run = 0; run < 5; ++run) {
        const cPassTimes pass = TimePass(posts, &rows, &grouped);
        if (pass.Both.Wall < best.Both.Wall) {
            best = pass;
        }
    }
    const cTimes& peer = best.Assembly;
    const cTimes& ours = best.Both;
    std::printf("assembly alone: %.3f s, processor %.3f s (%zu rows)\n", peer.Wall, peer.Processor,
                rows);
    std::printf("assembly + grouping: %.3f s, processor %.3f s (%zu releases)\n", ours.Wall,
                ours.Processor, grouped);
    std::printf("elapsed: ours %.3f s, peer %.3f s, ratio %.2f\n", ours.Wall, peer.Wall,
                ours.Wall / peer.Wall);
    std::printf("releases: ours %.3f s, peer %.3f s, ratio %.2f\n", ours.Processor, peer.Processor,
                ours.Processor / peer.Processor);
    return 0;
}
