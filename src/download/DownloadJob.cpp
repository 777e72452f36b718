/*
 * Turns queued binaries into download jobs and produces the names, folders and texts that go with
 * them. A posted name passes through JobFolderName before MakeJobFolder tries it on disk; the name
 * that call returns, which may carry a number, is the one to hand to MakeDownloadJob, which copies
 * it into each file row. Later, EndStateOf reduces the job's counts to a final state, and the text
 * functions build on one another: state word, outcome, then the whole summary line. Nothing here
 * keeps state between calls.
 */
#include "download/DownloadJob.h"

#include "download/DownloadFolder.h"
#include "download/Uucode.h"
#include "util/Utils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Below the usual 255-byte limit of a name, leaving room for " (9999)".
constexpr std::size_t kMostFolderNameBytes = 200;
// A name that leaves nothing usable.
constexpr const char* kFallbackFolderName = "release";

} // namespace

// The steps depend on their order: separators go first so that UUFileName finds none to cut at,
// and the length and leading dot are checked on its result, since that is the name used.
std::string JobFolderName(std::string_view name) {
    std::string flat(name);
    std::replace_if(
        flat.begin(), flat.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
    // Blanks at either end read as nothing in a listing.
    const std::size_t first = flat.find_first_not_of(' ');
    // With nothing but blanks there is no first character, and substr would throw on npos, so that
    // case becomes an empty name and ends as the fallback.
    flat = first == std::string::npos ? std::string() : flat.substr(first);
    while (!flat.empty() && flat.back() == ' ') {
        flat.pop_back();
    }
    std::string safe = UUFileName(flat);
    if (safe.size() > kMostFolderNameBytes) {
        std::size_t cut = kMostFolderNameBytes;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts
        // at byte 199, byte 200 is such a byte, so cut moves back to 199 and the whole character
        // is dropped.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        safe.resize(cut);
    }
    // A hidden folder would not show in the downloads browser.
    if (safe.empty() || safe.front() == '.') {
        // The "_" comes after the cut, so a name can reach 201 bytes; " (9999)" adds 7 more, still
        // below 255.
        safe = safe.empty() ? std::string(kFallbackFolderName) : "_" + safe;
    }
    return safe;
}

std::string NzbJobName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    for (std::string_view ending : {std::string_view(".nzb.gz"), std::string_view(".nzb")}) {
        // The size check keeps a file called just ".nzb" from ending up with an empty name.
        if (EndsWithNoCase(path, ending) && path.size() > ending.size()) {
            path.remove_suffix(ending.size());
            // One ending at most is removed: "a.nzb.nzb.gz" gives "a.nzb".
            break;
        }
    }
    return std::string(path);
}

// mkdir either makes the folder or says it is there, in one step: two jobs
// of one name queued at once on two servers never share a folder.
std::string MakeJobFolder(const std::string& downloadFolder, std::string_view name,
                          std::string& error) {
    const std::string safe = JobFolderName(name);
    for (int n = 1; n <= kMostNumberedNames; ++n) {
        const std::string candidate = n == 1 ? safe : safe + " (" + std::to_string(n) + ")";
        if (::mkdir((downloadFolder + candidate).c_str(), 0777) == 0) {
            return candidate;
        }
        // Only a taken name is worth another number; a failure such as a missing parent or a
        // denied permission would meet the next candidate too, so it ends the search at once.
        if (errno != EEXIST) {
            error = "Unable to create the folder " + downloadFolder + candidate + ": " +
                    std::strerror(errno);
            return {};
        }
    }
    error = "Unable to create a folder for '" + safe + "' in " + downloadFolder +
            ": every numbered name is taken";
    return {};
}

cDownloadJob MakeDownloadJob(std::string name, std::string folder,
                             const std::vector<cQueuedBinary>& binaries) {
    cDownloadJob job;
    job.Name = std::move(name);
    job.Folder = std::move(folder);
    job.Files.reserve(binaries.size());
    for (const cQueuedBinary& binary : binaries) {
        job.Files.push_back(cJobFile{binary, eJobFileState::Waiting, {}});
        // The row's own folder is overwritten, so that every file of the job agrees with
        // job.Folder, also when that is empty.
        job.Files.back().Binary.Folder = job.Folder;
    }
    return job;
}

std::vector<cDownloadJob> SingleFileJobs(const std::vector<cQueuedBinary>& binaries) {
    std::vector<cDownloadJob> jobs;
    jobs.reserve(binaries.size());
    for (const cQueuedBinary& binary : binaries) {
        jobs.push_back(MakeDownloadJob(binary.Subject, {}, {binary}));
    }
    return jobs;
}

// The test for no decoded file comes first, so a job without any files ends as Failed, whatever
// the other counts say. With 11 decoded and 1 failed it is Damaged.
eJobState EndStateOf(const cJobSummary& summary) {
    if (summary.Decoded == 0) {
        return eJobState::Failed;
    }
    if (summary.Damaged > 0 || summary.Failed > 0) {
        return eJobState::Damaged;
    }
    return eJobState::Done;
}

std::string JobStateText(eJobState state) {
    switch (state) {
    case eJobState::Queued:
        return "queued";
    case eJobState::Downloading:
        return "downloading";
    case eJobState::Done:
        return "done";
    case eJobState::Damaged:
        return "damaged";
    case eJobState::Failed:
        return "failed";
    case eJobState::Stopped:
        return "stopped";
    case eJobState::Verifying:
        return "verifying";
    case eJobState::Repairing:
        return "repairing";
    case eJobState::Unpacking:
        return "unpacking";
    }
    // Reached only by a value outside the enumerators above.
    return "unknown";
}

std::string JobOutcomeText(const cDownloadJob& job) {
    // Running steps are answered before StateText is looked at, so a text already set can't hide
    // the progress.
    if (job.State == eJobState::Repairing || job.State == eJobState::Unpacking) {
        return JobStateText(job.State) + " " + std::to_string(job.Progress) + " %";
    }
    if (job.State == eJobState::Verifying) {
        return JobStateText(job.State);
    }
    if (!job.StateText.empty()) {
        return JobStateText(job.State) + ": " + job.StateText;
    }
    const cJobSummary& s = job.Summary;
    return JobStateText(job.State) + ", " + std::to_string(s.Decoded) +
           (s.Decoded == 1 ? " file" : " files") + " decoded, " + std::to_string(s.Damaged) +
           " damaged or incomplete, " + std::to_string(s.Failed) + " failed";
}

std::string JobSummaryText(const cDownloadJob& job, const std::string& downloadFolder) {
    std::string text = job.Name + ": " + JobOutcomeText(job) + ", in " + downloadFolder;
    // downloadFolder brings its own closing "/", while job.Folder is stored without one.
    if (job.HasFolder()) {
        text += job.Folder + "/";
    }
    return text;
}
