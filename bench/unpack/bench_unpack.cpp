// hz_bench_unpack FOLDER: unpacks the one archive set in FOLDER into it with
// the unpack stage and prints "seconds S bytes B" (run.sh times 7zz itself).
#include "common/BenchClock.h"
#include "postprocess/TUnpack.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hz_bench_unpack FOLDER\n");
        return 2;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        names.push_back(entry.path().filename().string());
    std::vector<cArchiveSet> sets = FindArchiveSets(names);
    if (sets.size() != 1) {
        std::fprintf(stderr, "expected one archive set in %s, found %zu\n", argv[1], sets.size());
        return 1;
    }
    cUnpackInput input;
    input.Folder = argv[1];
    input.Set = sets.front();
    auto start = std::chrono::steady_clock::now();
    cUnpackResult result = TUnpack(std::move(input)).Run();
    double seconds = Seconds(start);
    if (result.Status != eUnpackStatus::Done) {
        std::fprintf(stderr, "unpack failed: %s\n", result.Message.c_str());
        return 1;
    }
    std::printf("seconds %.3f bytes %llu\n", seconds,
                static_cast<unsigned long long>(result.BytesWritten));
    return 0;
}
