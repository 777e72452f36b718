/*
 * Compares what the journal recorded as written with the bytes now on disk. ResumeCheckRecords
 * walks the replayed jobs, checks the part files of each unfinished binary, then gathers its done
 * parts for PartsToFetchAgain, which reads their ranges through RangeCrc. The state is left as it
 * was: the findings come back as records for the caller to append.
 */
#include "download/ResumeCheck.h"

#include "download/Crc32.h"
#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The CRC of length bytes at offset, or false when the file has fewer.
bool RangeCrc(int fd, int64_t offset, int64_t length, std::vector<char>& buffer, uint32_t& crc) {
    crc = 0;
    while (length > 0) {
        // A range larger than the buffer is read in pieces, the CRC carried from one to the next:
        // 2.5 MiB through a 1 MiB buffer takes three reads, or more when pread gives less than
        // asked.
        const auto want = static_cast<size_t>(std::min<int64_t>(length, buffer.size()));
        const ssize_t got = ::pread(fd, buffer.data(), want, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the file ended while bytes of the range were still wanted.
        if (got <= 0) {
            return false;
        }
        crc = Crc32(crc, buffer.data(), static_cast<size_t>(got));
        offset += got;
        length -= got;
    }
    return true;
}

} // namespace

std::vector<uint32_t> PartsToFetchAgain(const std::string& workFile, std::vector<cDoneRange> done) {
    std::vector<uint32_t> again;
    const int fd = ::open(workFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        for (const cDoneRange& range : done) {
            again.push_back(range.Part);
        }
        std::sort(again.begin(), again.end());
        return again;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::sort(done.begin(), done.end(),
              [](const cDoneRange& a, const cDoneRange& b) { return a.Offset < b.Offset; });
    std::vector<char> buffer(1 << 20);
    for (const cDoneRange& range : done) {
        uint32_t crc = 0;
        // A negative length has to be caught here, since RangeCrc would skip its loop and report
        // success with a CRC of 0.
        const bool inBounds =
            range.Offset >= 0 && range.Length >= 0 && hz::CheckedAdd(range.Offset, range.Length);
        if (!inBounds || !RangeCrc(fd, range.Offset, range.Length, buffer, crc) ||
            crc != range.Crc) {
            again.push_back(range.Part);
        }
    }
    ::close(fd);
    // The failures were found in offset order, which need not be the order of the part numbers.
    std::sort(again.begin(), again.end());
    return again;
}

bool PartFileChecksOut(const std::string& path, int64_t length, uint32_t crc) {
    struct stat st {};
    // The size must match exactly because the range check alone would accept a longer file.
    // S_ISREG is tested before anything opens the path, as opening a pipe could block. Part number
    // 0 is only a filler: what counts is whether the list comes back empty.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == length &&
           PartsToFetchAgain(path, {{0, 0, length, crc}}).empty();
}

namespace {

void CheckPartFiles(const cJournalJob& job, uint32_t b, std::vector<cJournalRecord>& records) {
    const cJournalBinaryState& binary = job.Binaries[b];
    for (uint32_t p = 0; p < binary.PartFiles.size(); ++p) {
        const cJournalPartFile& file = binary.PartFiles[p];
        if (!file.Path.empty() && !PartFileChecksOut(file.Path, file.Length, file.Crc)) {
            ::unlink(file.Path.c_str());
            // A file already missing fails the check as well and gets this record too, so the
            // journal stops naming it.
            records.push_back(QueueRecord::cPartFileKept{job.Id, b, p, {}, 0, 0});
        }
    }
}

} // namespace

std::vector<cJournalRecord> ResumeCheckRecords(const TQueueJournalState& state) {
    std::vector<cJournalRecord> records;
    for (const auto& job : state.Jobs()) {
        for (uint32_t b = 0; b < job->Binaries.size(); ++b) {
            const cJournalBinaryState& binary = job->Binaries[b];
            if (binary.Finished != cJournalBinaryState::Finish::Open) {
                continue;
            }
            // This comes before the work file test because a binary can have parts waiting in part
            // files while it has no work file.
            CheckPartFiles(*job, b, records);
            if (binary.WorkFile.empty()) {
                continue;
            }
            std::vector<cDoneRange> done;
            for (uint32_t p = 0; p < binary.Parts.size(); ++p) {
                const cJournalDonePart& part = binary.Parts[p];
                if (part.Done) {
                    done.push_back({p, part.Offset, part.Length, part.Crc});
                }
            }
            if (done.empty()) {
                continue;
            }
            for (const uint32_t part : PartsToFetchAgain(binary.WorkFile, std::move(done))) {
                records.push_back(QueueRecord::cArticleNotDone{job->Id, b, part});
            }
        }
    }
    return records;
}
