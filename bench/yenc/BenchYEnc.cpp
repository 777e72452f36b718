// Decodes a yEnc article (as posted: CR LF lines) held in memory, as the
// download worker receives it: in blocks of 64 KiB. Prints the best time of
// RUNS decodes (the processor time the decoding thread used, so other work
// on a shared machine does not count), the kernel used, and the process's
// peak memory; exits 1 when the output differs from ORIGINAL or a check
// fails.
//
//   hz_bench_yenc ENCODED ORIGINAL RUNS [plain]
#include "download/Crc32.h"
#include "download/TYEncDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace {

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: hz_bench_yenc ENCODED ORIGINAL RUNS [plain]\n");
        return 2;
    }
    const std::string encoded = ReadAll(argv[1]);
    const std::string original = ReadAll(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));
    const TYEncKernel kernel =
        argc > 4 && std::strcmp(argv[4], "plain") == 0 ? TYEncKernel::Plain : YEncBestKernel();
    constexpr std::size_t kBlock = 64 * 1024;

    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double start = ThreadSeconds();
        TYEncDecoder decoder(kernel);
        for (std::size_t at = 0; at < encoded.size(); at += kBlock) {
            decoder.FeedText(std::string_view(encoded).substr(at, kBlock));
        }
        const TYEncDecoder::TStatus status = decoder.Finish();
        const double seconds = ThreadSeconds() - start;
        best = std::min(best, seconds);
        const auto out = decoder.Pending();
        if (status != TYEncDecoder::TStatus::Ok || out.size() != original.size() ||
            std::memcmp(out.data(), original.data(), out.size()) != 0) {
            std::fprintf(stderr, "hz_bench_yenc: %s, %zu bytes decoded\n",
                         TYEncDecoder::StatusText(status), out.size());
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.4f %s %s %ld\n", best, YEncKernelName(kernel), Crc32Library(), usage.ru_maxrss);
    return 0;
}
