#include "postprocess/RecoveryFetches.h"

#include <vector>

namespace {

// The first job of folder in jobs whose downloads ended, when it is not
// fetchId itself.
const cDownloadJob* ParentOf(const std::vector<cDownloadJob>& jobs, const cDownloadJob& fetch) {
    for (const cDownloadJob& job : jobs) {
        if (job.Id == fetch.Id) {
            return nullptr; // the parent is queued before its fetch
        }
        if (job.Folder == fetch.Folder && job.DownloadsEnded()) {
            return &job;
        }
    }
    return nullptr;
}

bool Fetched(eJobFileState state) {
    return state == eJobFileState::Decoded || state == eJobFileState::Damaged;
}

} // namespace

std::optional<uint64_t> RecoveryFetchIn(const TDownloadQueue& queue, const std::string& folder) {
    if (folder.empty()) {
        return std::nullopt;
    }
    const std::vector<cDownloadJob> jobs = queue.Jobs();
    for (const cDownloadJob& job : jobs) {
        if (job.Folder == folder && ParentOf(jobs, job) != nullptr) {
            return job.Id;
        }
    }
    return std::nullopt;
}

bool ReturnFetchToParent(TDownloadQueue& queue, uint64_t fetchId) {
    const std::vector<cDownloadJob> jobs = queue.Jobs();
    for (const cDownloadJob& fetch : jobs) {
        if (fetch.Id != fetchId || !fetch.HasFolder()) {
            continue;
        }
        const cDownloadJob* parent = ParentOf(jobs, fetch);
        if (parent == nullptr) {
            return false;
        }
        // A volume under way when the fetch goes is held again too: its
        // file may not be whole.
        std::vector<cQueuedBinary> held = parent->Held;
        for (const cJobFile& file : fetch.Files) {
            if (!Fetched(file.State)) {
                held.push_back(file.Binary);
            }
        }
        const uint64_t parentId = parent->Id;
        queue.SetHeld(parentId, std::move(held));
        queue.Remove(fetchId);
        return true;
    }
    return false;
}

void ReturnRecoveryFetches(TDownloadQueue& queue) {
    for (const cDownloadJob& job : queue.Jobs()) {
        if (const std::optional<uint64_t> fetch = RecoveryFetchIn(queue, job.Folder)) {
            ReturnFetchToParent(queue, *fetch);
        }
    }
}
