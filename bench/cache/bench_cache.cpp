// Ten million synthetic overviews written to a header cache as a fetch
// writes them (batches through Add, then the assembly the fetch ends with,
// which the cache keeps), then opened the way choosing a group opens it: in
// a fresh process, the rows made from the cache and shown in the main
// list's model, sorted as the list sorts by default. An open of the same
// cache without the kept assembly (every post walked) is shown too. The
// peer is the subject analysis alone over the same ten million subjects,
// the work every fetch of them does: over the posts as a fetch holds them
// (as the assembly benchmark has it, the last line), and over the subjects
// kept back to back. Both run next to every open, the best of three counts.
//
// The stream: a few dozen posters upload at once, so parts of different
// files interleave; each upload is a set of yEnc files of 20 to 150 parts
// (some sets of pictures with the older "name (2/5)" subjects), with a few
// parts out of order and 3 % reposts of a recent part; 8 % of the posts are
// replies and other single posts. A few thousand authors, message-ids of the
// usual shapes and lengths.
#include "assembly/CachedAssembly.h"
#include "assembly/TBinaryAssembler.h"
#include "common/BenchClock.h"
#include "common/ProcessStatus.h"
#include "store/StoredAssemblyFile.h"
#include "store/THeaderCache.h"
#include "ui/TBinaryListModel.h"
#include "util/SubjectAnalysis.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kPosts = 10000000;
constexpr size_t kBatch = 50000;
constexpr int kPosters = 40;
constexpr int kAuthors = 3000;

double ProcessorSeconds() {
    return ProcessorClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// One poster's upload in progress: a set of files, part by part.
struct cUpload {
    int Author = 0;
    int Set = 0;
    bool Pictures = false;
    int Files = 0;
    int File = 1;
    int Parts = 0;
    int Part = 1;
    double MBytes = 0;
};

class TStream {
  public:
    TStream() : rng_(20261215) {
        for (int i = 0; i < kAuthors; ++i) {
            authors_.push_back(kNames[i % kNameCount] + std::string(" ") + std::to_string(100 + i) +
                               " <" + kNames[(i * 7) % kNameCount] + std::to_string(i) + "@" +
                               kHosts[i % kHostCount] + ">");
        }
        uploads_.resize(kPosters);
        for (cUpload& upload : uploads_) {
            Start(upload);
        }
    }

    // The next batch of overviews, numbered on from the last.
    void Next(size_t count, cPostsArray& posts) {
        posts.clear();
        for (size_t i = 0; i < count; ++i) {
            posts.push_back(Make());
        }
        // A few parts arrive out of order, as servers number them.
        for (size_t i = 0; i + 1 < posts.size(); i += 97) {
            std::swap(posts[i].Subject, posts[i + 1].Subject);
            std::swap(posts[i].MessageId, posts[i + 1].MessageId);
        }
    }

  private:
    static constexpr const char* kNames[] = {"Anna", "bob",  "Chen", "dara", "Emil", "fay",
                                             "Gus",  "hana", "Ivo",  "jo",   "Kai",  "lena"};
    static constexpr int kNameCount = 12;
    static constexpr const char* kHosts[] = {"example.com", "example.net", "mail.example.org",
                                             "poster.example"};
    static constexpr int kHostCount = 4;

    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    void Start(cUpload& upload) {
        upload.Author = static_cast<int>(Pick(kAuthors));
        upload.Set = ++sets_;
        upload.Pictures = Pick(10) == 0;
        upload.Files =
            upload.Pictures ? 5 + static_cast<int>(Pick(40)) : 3 + static_cast<int>(Pick(30));
        upload.File = 1;
        StartFile(upload);
    }

    void StartFile(cUpload& upload) {
        upload.Parts =
            upload.Pictures ? 1 + static_cast<int>(Pick(8)) : 20 + static_cast<int>(Pick(131));
        upload.Part = 1;
        upload.MBytes = upload.Parts * (0.3 + 0.4 * Pick(1000) / 1000.0);
    }

    std::string MessageId(int64_t articleNo) {
        static constexpr char kAlnum[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string id = "<";
        const int length = 12 + static_cast<int>(Pick(14));
        for (int i = 0; i < length; ++i) {
            id.push_back(kAlnum[Pick(62)]);
        }
        if (Pick(2) == 0) {
            id += "$" + std::to_string(articleNo % 100000) + "$1@news.example.net>";
        } else {
            id += "@powerpost.example.local>";
        }
        return id;
    }

    cPost Make() {
        const int64_t articleNo = ++articleNo_;
        date_ += Pick(3);
        cPost post;
        post.ArticleNo = articleNo;
        post.DateTime = 46000.0 + static_cast<double>(date_) / 86400.0;
        post.MessageId = MessageId(articleNo);
        if (Pick(100) < 8) {
            post.Subject = Pick(3) == 0
                               ? "pic" + std::to_string(Pick(100000)) + ".jpg (1/1)"
                               : "Re: which server for group " + std::to_string(Pick(5000)) + "?";
            post.Author = authors_[Pick(kAuthors)];
            post.Size = 1000 + static_cast<int32_t>(Pick(400000));
            return post;
        }
        if (Pick(100) < 3 && !recent_.empty()) {
            post.Subject = recent_[Pick(static_cast<uint32_t>(recent_.size()))];
            post.Author = authors_[Pick(kAuthors)];
            post.Size = 700000 + static_cast<int32_t>(Pick(100000));
            return post;
        }
        cUpload& upload = uploads_[Pick(kPosters)];
        char subject[256];
        if (upload.Pictures) {
            std::snprintf(subject, sizeof subject, "Holiday %d - beach%04d.jpg (%d/%d)", upload.Set,
                          upload.File, upload.Part, upload.Parts);
        } else {
            std::snprintf(
                subject, sizeof subject,
                "[%02d/%02d] - \"Some.Show.S%02dE%02d.1080p.WEB.x264-GRP%d.part%02d.rar\" "
                "yEnc (%d/%d) %.1f MB",
                upload.File, upload.Files, upload.Set % 30, upload.Set % 24, upload.Set,
                upload.File, upload.Part, upload.Parts, upload.MBytes);
        }
        post.Subject = subject;
        post.Author = authors_[static_cast<size_t>(upload.Author)];
        post.Size = 700000 + static_cast<int32_t>(Pick(100000));
        if (recent_.size() < 64) {
            recent_.push_back(post.Subject);
        } else {
            recent_[Pick(64)] = post.Subject;
        }
        if (++upload.Part > upload.Parts) {
            if (++upload.File > upload.Files) {
                Start(upload);
            } else {
                StartFile(upload);
            }
        }
        return post;
    }

    std::mt19937_64 rng_;
    std::vector<std::string> authors_;
    std::vector<cUpload> uploads_;
    std::vector<std::string> recent_;
    int sets_ = 0;
    int64_t articleNo_ = 0;
    int64_t date_ = 0;
};

class TModelSink : public IAssemblySink {
  public:
    explicit TModelSink(TBinaryListModel& model) : model_(model) {}
    void AppendRows(std::vector<cBinaryRow>&& rows) override { model_.AppendRows(std::move(rows)); }

  private:
    TBinaryListModel& model_;
};

// The measured open, in a process of its own: prints one line of figures
// "seconds peak-KiB rows" for the parent, after its own report.
int OpenAndShow(const std::string& file, bool dropFile) {
    if (dropFile) {
        // The file's pages leave the page cache (what an unprivileged
        // process can drop; the rest of the system's cache stays).
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    int argc = 1;
    char name[] = "hz_bench_cache";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const long long before = StatusKiB("VmRSS");
    const double processor = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto cache = THeaderCache::ForFile(file);
    if (cache->Open() != THeaderCache::eOpenResult::Loaded) {
        std::fprintf(stderr, "the cache did not load: %s\n", cache->Message().c_str());
        return 1;
    }
    const double opened = Seconds(start);
    TBinaryListModel model;
    model.BeginUpdate();
    TModelSink sink(model);
    TBinaryAssembler assembler(sink);
    const cCachedAssemblyResult made = AssembleFromCache(*cache, cache->Low(), assembler);
    if (!made.Ok) {
        std::fprintf(stderr, "assembly failed: %s\n", assembler.FailureMessage().c_str());
        return 1;
    }
    const double assembled = Seconds(start);
    model.EndUpdate();
    const double shown = Seconds(start);
    const double shownProcessor = ProcessorSeconds() - processor;
    const long long peak = StatusKiB("VmHWM");
    std::printf("  open %.3f s, %s %.3f s, sort and show %.3f s; %d rows from %zu posts, "
                "resident before %.0f MB\n",
                opened, made.Replayed ? "rows made from the kept assembly" : "assembly",
                assembled - opened, shown - assembled, model.rowCount(), cache->Count(),
                before / 1024.0);
    // A walk is kept for the next open once its rows are shown, as the
    // program does.
    if (made.ToKeep) {
        const auto keeping = std::chrono::steady_clock::now();
        if (!KeepAssembly(*cache, made)) {
            std::fprintf(stderr, "keeping the assembly failed: %s\n", cache->Message().c_str());
            return 1;
        }
        std::printf("  then kept for the next open in %.3f s\n", Seconds(keeping));
    }
    std::printf("%.6f %.6f %lld %d\n", shown, shownProcessor, peak, model.rowCount());
    return 0;
}

struct cOpen {
    double Seconds = 0;
    double Processor = 0;
    long long PeakKiB = 0;
    int Rows = 0;
};

cOpen RunOpen(const char* self, const std::string& file, bool dropFile) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        ::execl(self, self, "--open", file.c_str(), dropFile ? "drop" : "keep", nullptr);
        std::_Exit(127);
    }
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const size_t last = output.rfind('\n', output.size() - 2);
    cOpen open;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str() + (last == std::string::npos ? 0 : last + 1), "%lf %lf %lld %d",
                    &open.Seconds, &open.Processor, &open.PeakKiB, &open.Rows) != 4) {
        std::fprintf(stderr, "the open failed:\n%s", output.c_str());
        std::exit(1);
    }
    std::fwrite(output.data(), 1, last == std::string::npos ? 0 : last + 1, stdout);
    return open;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 4 && std::string(argv[1]) == "--open") {
        return OpenAndShow(argv[2], std::string(argv[3]) == "drop");
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: hz_bench_cache FOLDER\n");
        return 2;
    }
    const std::string file = THeaderCache::FileIn(argv[1]);
    std::string message;
    THeaderCache::Remove(file, message);

    // Written as a fetch writes it. The subjects are kept back to back for
    // the peer, which runs next to every open so that both meet the same
    // load on a shared machine.
    std::string subjects;
    std::vector<uint64_t> subjectEnds;
    int32_t partNo = 0;
    int32_t partCount = 0;
    std::string templ;
    subjectEnds.reserve(kPosts);
    uint64_t bytes = 0;
    {
        auto cache = THeaderCache::ForFile(file);
        cache->Open();
        TStream stream;
        cPostsArray posts;
        const auto start = std::chrono::steady_clock::now();
        double adding = 0;
        for (size_t done = 0; done < kPosts; done += kBatch) {
            stream.Next(kBatch, posts);
            for (const cPost& post : posts) {
                subjects += post.Subject;
                subjectEnds.push_back(subjects.size());
            }
            const auto add = std::chrono::steady_clock::now();
            if (!cache->Add(posts.front().ArticleNo, posts.back().ArticleNo, posts)) {
                std::fprintf(stderr, "writing the cache failed: %s\n", cache->Message().c_str());
                return 1;
            }
            adding += Seconds(add);
        }
        // The fetch ends by assembling the posts, and the cache keeps what
        // that assembly found.
        class TCountingSink : public IAssemblySink {
          public:
            void AppendRows(std::vector<cBinaryRow>&& rows) override { Rows += rows.size(); }
            size_t Rows = 0;
        } counted;
        TBinaryAssembler assembler(counted);
        const auto assembly = std::chrono::steady_clock::now();
        const cCachedAssemblyResult made = AssembleFromCache(*cache, cache->Low(), assembler);
        if (!made.Ok || made.Replayed || !KeepAssembly(*cache, made)) {
            std::fprintf(stderr, "the assembly after the write failed: %s\n",
                         cache->Message().c_str());
            return 1;
        }
        std::printf("assembled after the write, as a fetch ends: %.1f s, %zu rows, kept in %.1f "
                    "MB\n",
                    Seconds(assembly), counted.Rows,
                    static_cast<double>(std::filesystem::file_size(
                        StoredAssemblyFile::FileFor(file))) /
                        1e6);
        bytes = cache->BytesOnDisk();
        std::printf("written: %zu posts in batches of %zu through Add: %.1f s in Add (each batch "
                    "synced), %.1f s in all\n",
                    kPosts, kBatch, adding, Seconds(start));
    }
    std::printf("cache on disk: %.1f MB (%.1f bytes a post)\n", bytes / 1e6,
                static_cast<double>(bytes) / kPosts);
    const auto analyse = [&] {
        size_t binaries = 0;
        const auto start = std::chrono::steady_clock::now();
        const double processor = ProcessorSeconds();
        uint64_t from = 0;
        for (const uint64_t end : subjectEnds) {
            const std::string_view subject(subjects.data() + from, end - from);
            binaries += IsSubjectBinary(subject, partNo, partCount, templ) ? 1 : 0;
            from = end;
        }
        const cOpen times{Seconds(start), ProcessorSeconds() - processor, 0,
                          static_cast<int>(binaries)};
        std::printf(
            "  subject analysis of the same subjects back to back: %.3f s, processor %.3f s (%d "
            "parts)\n",
            times.Seconds, times.Processor, times.Rows);
        return times;
    };

    // The peer as the assembly benchmark has it: the posts as a fetch holds
    // them, a string each, made again batch by batch (untimed) next to every
    // open, so that both meet the same load on a shared machine.
    const auto analyseFetched = [&] {
        TStream stream;
        cPostsArray posts;
        size_t binaries = 0;
        cOpen times;
        for (size_t done = 0; done < kPosts; done += kBatch) {
            stream.Next(kBatch, posts);
            const auto start = std::chrono::steady_clock::now();
            const double processor = ProcessorSeconds();
            for (const cPost& post : posts) {
                binaries += IsSubjectBinary(post.Subject, partNo, partCount, templ) ? 1 : 0;
            }
            times.Seconds += Seconds(start);
            times.Processor += ProcessorSeconds() - processor;
        }
        times.Rows = static_cast<int>(binaries);
        std::printf("  subject analysis of the posts as fetched (a string each): %.3f s, processor "
                    "%.3f s (%d parts)\n",
                    times.Seconds, times.Processor, times.Rows);
        return times;
    };

    // The open, each time in a fresh process; the machine is shared, so it
    // runs three times and the best counts.
    std::printf("open to a sorted list, in a fresh process (the file may be in the page cache):\n");
    cOpen best;
    best.Seconds = 1e9;
    best.Processor = 1e9;
    double peer = 1e9;
    double peerProcessor = 1e9;
    double fetchedPeer = 1e9;
    double fetchedPeerProcessor = 1e9;
    for (int run = 0; run < 3; ++run) {
        const cOpen analysis = analyse();
        peer = std::min(peer, analysis.Seconds);
        peerProcessor = std::min(peerProcessor, analysis.Processor);
        const cOpen fetched = analyseFetched();
        fetchedPeer = std::min(fetchedPeer, fetched.Seconds);
        fetchedPeerProcessor = std::min(fetchedPeerProcessor, fetched.Processor);
        const cOpen open = RunOpen(argv[0], file, false);
        std::printf("  run %d: %.3f s, processor %.3f s, peak resident %.0f MB, %d rows\n", run + 1,
                    open.Seconds, open.Processor, open.PeakKiB / 1024.0, open.Rows);
        best.Seconds = std::min(best.Seconds, open.Seconds);
        best.Processor = std::min(best.Processor, open.Processor);
        best.PeakKiB = std::max(best.PeakKiB, open.PeakKiB);
    }
    std::printf("open with the file dropped from the page cache first (only this file; dropping "
                "the whole page cache needs root and would slow the others on the machine):\n");
    const cOpen cold = RunOpen(argv[0], file, true);
    std::printf("  %.3f s, processor %.3f s, peak resident %.0f MB\n", cold.Seconds, cold.Processor,
                cold.PeakKiB / 1024.0);
    // The same open without the kept assembly: every post is walked (and
    // what it finds kept again, as any open that finds none does).
    const std::string kept = StoredAssemblyFile::FileFor(file);
    std::filesystem::remove(kept);
    std::printf("open without the kept assembly (every post walked, its result kept again):\n");
    const cOpen walked = RunOpen(argv[0], file, false);
    std::printf("  %.3f s, processor %.3f s, peak resident %.0f MB\n", walked.Seconds,
                walked.Processor, walked.PeakKiB / 1024.0);
    std::printf("peak resident memory of the open: %.0f MB (VmHWM of the opening process)\n",
                best.PeakKiB / 1024.0);
    std::printf("against the subjects back to back: elapsed ours %.3f s, peer %.3f s, ratio "
                "%.2f; processor ours %.3f s, peer %.3f s, ratio %.2f\n",
                best.Seconds, peer, best.Seconds / peer, best.Processor, peerProcessor,
                best.Processor / peerProcessor);
    std::printf("elapsed: ours %.3f s, peer %.3f s, ratio %.2f\n", best.Seconds, fetchedPeer,
                best.Seconds / fetchedPeer);
    // Processor time last, against the posts as fetched (as the assembly
    // benchmark compares): on a shared machine the elapsed time also holds
    // the other processes' turns.
    std::printf("cache: ours %.3f s, peer %.3f s, ratio %.2f\n", best.Processor,
                fetchedPeerProcessor, best.Processor / fetchedPeerProcessor);
    return 0;
}
