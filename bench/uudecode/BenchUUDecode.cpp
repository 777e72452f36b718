// Times UUDecode2 against the system's uudecode on the same input, each in a
// process of its own so both are measured the same way (wall time and peak
// resident memory of the process).
//
//   hz_bench_uudecode ENCODED ORIGINAL RUNS   compare, print the figures
//   hz_bench_uudecode --decode ENCODED        decode once (the child)
#include "download/UUDecode2.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs as parent or child, depending on its arguments. The parent starts itself again as the
// decoding child and then uudecode, once each per run, and Spawn turns each finished process into
// a Sample. The first run's outputs are checked against the original before its figures count, and
// the samples are reduced to medians, minima and peaks at the end.
extern char** environ;

namespace {

struct Sample {
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // user + system time
    // Taken from ru_maxrss, which Linux reports in KiB.
    long peakKiB = 0;
};

// Runs args to completion and fills sample. Returns false if the process can't be started or
// waited for, is killed by a signal, or exits with a status other than 0.
bool Spawn(const std::vector<std::string>& args, Sample& sample) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // The pointers refer to the strings in args, which outlive the call; the array must end
        // with a null pointer.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // Started before the spawn, so creating the process counts as wall time for both decoders.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child; getrusage with RUSAGE_CHILDREN would mix in the
    // earlier runs.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return false;
    }
    sample.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sample.peakKiB = usage.ru_maxrss;
    auto toSeconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    sample.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The four-iterator form of std::equal also compares lengths, so a truncated output doesn't pass
// as a matching prefix.
bool SameContent(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

std::string DecodedName(const std::string& encoded) {
    std::ifstream in(encoded);
    std::string line;
    std::getline(in, line); // "begin 644 NAME"
    // The search starts at the mode, past "begin ". In "begin 644 a.bin" the next space is at 9,
    // so the name starts at 10. Spaces within the name are kept.
    return line.substr(line.find(' ', 6) + 1);
}

// Picks the whole sample whose wall time is in the middle; with an even count it is the upper of
// the two, as index 2 of 4. Needs at least one sample.
Sample Median(std::vector<Sample> samples) {
    std::sort(samples.begin(), samples.end(),
              [](const Sample& x, const Sample& y) { return x.seconds < y.seconds; });
    return samples[samples.size() / 2];
}

Sample Best(const std::vector<Sample>& samples) {
    return *std::min_element(samples.begin(), samples.end(), [](const Sample& x, const Sample& y) {
        return x.seconds < y.seconds;
    });
}

long MaxPeak(const std::vector<Sample>& samples) {
    long peak = 0;
    for (const Sample& s : samples) {
        peak = std::max(peak, s.peakKiB);
    }
    return peak;
}

} // namespace

int main(int argc, char** argv) {
    // The child's side: its exit status is all the parent learns about success.
    if (argc == 3 && std::string(argv[1]) == "--decode") {
        cUUDecodeResult result = UUDecode2(argv[2]);
        if (result.Failed() || result.Path.empty()) {
            std::fprintf(stderr, "decoding failed: %s\n", result.Error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ENCODED ORIGINAL RUNS\n", argv[0]);
        return 2;
    }
    const std::string encoded = argv[1];
    const std::string original = argv[2];
    // atoi gives 0 for text that is no number; at least one run is needed because Median and Best
    // read an element unconditionally.
    const int runs = std::max(1, std::atoi(argv[3]));
    // "/tmp/x/a.uu" gives "/tmp/x/". Without a slash, npos + 1 wraps to 0 and the folder is empty,
    // meaning the current directory.
    const std::string folder = encoded.substr(0, encoded.rfind('/') + 1);
    const std::string ourOutput = folder + DecodedName(encoded);
    const std::string peerOutput = folder + "peer-output.bin";
    // Resolved in the new process before it executes, when it still names this program.
    const std::string self = "/proc/self/exe";

    std::vector<Sample> ours, peer;
    for (int i = 0; i < runs; ++i) {
        Sample o, p;
        if (!Spawn({self, "--decode", encoded}, o)) {
            std::fprintf(stderr, "our decoder failed\n");
            return 1;
        }
        if (!Spawn({"uudecode", "-o", peerOutput, encoded}, p)) {
            std::fprintf(stderr, "uudecode failed\n");
            return 1;
        }
        // One comparison is enough to check the input and both decoders; it lies outside the time
        // Spawn measures.
        if (i == 0 && (!SameContent(ourOutput, original) || !SameContent(peerOutput, original))) {
            std::fprintf(stderr, "a decoded file differs from the original\n");
            return 1;
        }
        // Removed so that the next run creates its files anew instead of overwriting them.
        std::remove(ourOutput.c_str());
        std::remove(peerOutput.c_str());
        std::printf(
            "run %d: ours %.3f s (cpu %.3f s, %ld KiB), peer %.3f s (cpu %.3f s, %ld KiB)\n", i + 1,
            o.seconds, o.cpuSeconds, o.peakKiB, p.seconds, p.cpuSeconds, p.peakKiB);
        ours.push_back(o);
        peer.push_back(p);
    }
    const Sample bestOurs = Best(ours), bestPeer = Best(peer);
    std::printf("median: ours %.3f s, peer %.3f s\n", Median(ours).seconds, Median(peer).seconds);
    // The lowest processor time may come from another run than the lowest wall time, so it is
    // searched for separately.
    auto bestCpu = [](const std::vector<Sample>& samples) {
        double best = samples.front().cpuSeconds;
        for (const Sample& s : samples) {
            best = std::min(best, s.cpuSeconds);
        }
        return best;
    };
    // On a busy machine the processor time is the steadier figure.
    std::printf("best cpu time (user + system): ours %.3f s, peer %.3f s, ratio %.2f\n",
                bestCpu(ours), bestCpu(peer), bestCpu(ours) / bestCpu(peer));
    std::printf("peak memory: ours %.1f MB, peer %.1f MB\n", MaxPeak(ours) / 1024.0,
                MaxPeak(peer) / 1024.0);
    // Uses the fastest wall time of each side; a ratio below 1 means ours was faster.
    std::printf("uudecode: ours %.3f s, peer %.3f s, ratio %.2f\n", bestOurs.seconds,
                bestPeer.seconds, bestOurs.seconds / bestPeer.seconds);
    return 0;
}
