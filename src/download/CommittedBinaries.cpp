/*
 * Finds binaries whose complete file already lies in the job's folder although the journal still
 * has them open. For each candidate, AllDone turns the parts into ranges and a file size,
 * FindCommitted searches the folder for a file that fits both, and a hit becomes one
 * cBinaryFinished record. The journal state is only read; applying the records is left to the
 * caller.
 */
#include "download/CommittedBinaries.h"

#include "download/ResumeCheck.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ranges of a binary all of whose parts are done; empty otherwise.
std::vector<cDoneRange> AllDone(const cJournalBinaryState& binary, int64_t& size) {
    std::vector<cDoneRange> ranges;
    size = 0;
    for (std::size_t k = 0; k < binary.Parts.size(); ++k) {
        const cJournalDonePart& part = binary.Parts[k];
        if (!part.Done) {
            return {};
        }
        ranges.push_back({static_cast<uint32_t>(k), part.Offset, part.Length, part.Crc});
        // The size is the furthest end of a part, whatever their order: offsets 0 and 700 with
        // lengths 700 and 300 give 1000.
        size = std::max(size, part.Offset + part.Length);
    }
    return ranges;
}

// A regular file of folder of this size whose bytes give every range's CRC.
bool FindCommitted(const std::string& folder, int64_t size, const std::vector<cDoneRange>& done) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = folder + entry->d_name;
        struct stat st {};
        // The cheap size test comes before the CRC comparison, so files of another length are not
        // read; the file's name plays no part in the match.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size &&
            PartsToFetchAgain(path, done).empty()) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::vector<cJournalRecord> CommittedBinaryRecords(const TQueueJournalState& state,
                                                   const std::string& downloadFolder) {
    std::vector<cJournalRecord> records;
    for (const std::unique_ptr<cJournalJob>& job : state.Jobs()) {
        const std::string folder =
            job->Folder.empty() ? downloadFolder : downloadFolder + job->Folder + "/";
        for (std::size_t b = 0; b < job->Binaries.size(); ++b) {
            const cJournalBinaryState& binary = job->Binaries[b];
            // A binary qualifies only if it is still open and had a work file that is no longer
            // there; one whose work file exists can simply be resumed.
            if (binary.Finished != cJournalBinaryState::Finish::Open || binary.WorkFile.empty() ||
                binary.Parts.empty() || ::access(binary.WorkFile.c_str(), F_OK) == 0) {
                continue;
            }
            int64_t size = 0;
            const std::vector<cDoneRange> done = AllDone(binary, size);
            if (!done.empty() && size > 0 && FindCommitted(folder, size, done)) {
                records.emplace_back(
                    QueueRecord::cBinaryFinished{job->Id, static_cast<uint32_t>(b), false});
            }
        }
    }
    return records;
}
