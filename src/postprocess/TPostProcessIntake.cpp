/*
 * Keeps one set of block verifiers per job folder, created when a job is queued or comes back and
 * dropped by Forget. The decoders' calls find theirs through the folder in the queued row, and
 * InputFor gathers the job's files, held volumes and verifiers once the downloads ended. The mutex
 * covers just the map, so the verifiers' own work runs outside it.
 */
#include "postprocess/TPostProcessIntake.h"

#include "postprocess/HeldRecoveryVolumes.h"

#include <filesystem>

void TPostProcessIntake::Take(cDownloadJob& job) {
    if (!job.HasFolder()) {
        return;
    }
    // Overwrites Held, so a job that already carries held volumes goes through Resume, which
    // leaves them alone.
    job.Held = HoldRecoveryVolumes(job);
    Resume(job);
}

void TPostProcessIntake::Resume(const cDownloadJob& job) {
    if (!job.HasFolder()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // An entry that exists stays as it is: a second call for the same folder does not lose the
    // blocks already checked.
    verifiers_.try_emplace(job.Folder, std::make_shared<TJobVerifiers>());
}

std::shared_ptr<TJobVerifiers> TPostProcessIntake::VerifiersOf(const std::string& folder) const {
    // Hands out a shared pointer, so a Forget on another thread cannot destroy the verifiers in
    // the middle of a caller's use.
    std::lock_guard lock(mutex_);
    const auto it = verifiers_.find(folder);
    return it != verifiers_.end() ? it->second : nullptr;
}

IDecodedBytesObserver* TPostProcessIntake::ObserverFor(const cQueuedBinary& row, bool resumed) {
    const std::shared_ptr<TJobVerifiers> verifiers = VerifiersOf(row.Folder);
    return verifiers ? verifiers->ObserverFor(row.Id, resumed) : nullptr;
}

void TPostProcessIntake::BinaryEnded(const cQueuedBinary& row, const std::string& path) {
    if (const std::shared_ptr<TJobVerifiers> verifiers = VerifiersOf(row.Folder)) {
        verifiers->FileEnded(row.Id, path);
    }
}

cPostProcessInput TPostProcessIntake::InputFor(const cDownloadJob& job,
                                               const std::string& downloadFolder) const {
    cPostProcessInput input;
    input.Folder = downloadFolder + job.Folder + "/";
    for (const cJobFile& file : job.Files) {
        if (!file.Path.empty()) {
            input.Files.push_back(std::filesystem::path(file.Path).filename().string());
        } else if (file.State == eJobFileState::Decoded || file.State == eJobFileState::Damaged) {
            // Decoded in an earlier run: the queue on disk keeps no path,
            // the file lies in the folder under its posted name.
            const std::string name = PostedFileName(file.Binary.Subject);
            // With an error code a lookup that fails counts as absent instead of throwing.
            std::error_code error;
            if (!name.empty() && std::filesystem::exists(input.Folder + name, error)) {
                input.Files.push_back(name);
            }
        }
        // Counted even when no file was found above, so the totals may exceed what Files lists.
        input.DamagedDownloads += file.State == eJobFileState::Damaged ? 1 : 0;
        input.FailedDownloads += file.State == eJobFileState::Failed ? 1 : 0;
    }
    for (const cQueuedBinary& binary : job.Held) {
        input.Held.push_back(PostedFileName(binary.Subject));
    }
    if (const std::shared_ptr<TJobVerifiers> verifiers = VerifiersOf(job.Folder)) {
        input.Verifiers = verifiers->ByName();
    }
    return input;
}

void TPostProcessIntake::Forget(const std::string& folder) {
    std::lock_guard lock(mutex_);
    verifiers_.erase(folder);
}
