// TDownloadQueues: the jobs that become their content after their
// downloads (post-processing, its recovery fetches, the history's Retry).
#include "download/DownloadJob.h"
#include "download/JobHistoryFile.h"
#include "postprocess/HeldRecoveryVolumes.h"
#include "postprocess/JobRetry.h"
#include "postprocess/RecoveryFetches.h"
#include "store/TPasswordVault.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TDownloadQueues.h"
#include "ui/TDownloadQueuesParts.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmDownload.h"
#include "util/AppOptions.h"

#include <QDateTime>
#include <QMetaObject>
#include <algorithm>

bool TDownloadQueues::Retry(uint64_t entryId) {
    const std::optional<cHistoryEntry> entry = history_.Entry(entryId);
    if (!entry) {
        return false;
    }
    // The same folder: the worker makes it again when it was removed. Its
    // recovery volumes are held back again, for the repair to pick from.
    cDownloadJob job = JobToRetry(entry->Job, entry->Folder);
    const std::string folder = job.Folder;
    const bool ready = job.HasFolder() && NothingToDownload(job);
    intake_->Resume(job);
    if (!QueueJobs(entry->Server, {std::move(job)})) {
        intake_->Forget(folder);
        return false;
    }
    history_.Remove(entryId);
    if (ready) {
        PostProcessRetried(entry->Server, folder);
    }
    if (!entry->Job.PasswordKey.empty()) {
        prompts_->ShowMessage(
            nullptr, QString::fromStdString(
                         entry->Job.Name +
                         " is queued again without its password, which was forgotten when the "
                         "job ended. If its archive is password-protected it is not unpacked: "
                         "queue its NZB file again with the password to unpack it."));
    }
    return true;
}

// Every file of a retried job is still in its folder: no download will end
// it, so it becomes its content now (verified from its files read back).
void TDownloadQueues::PostProcessRetried(const std::string& server, const std::string& folder) {
    const auto found = workers_.find(server);
    if (found == workers_.end()) {
        return;
    }
    const std::shared_ptr<TDownloadQueue> queue = found->second->queue;
    const std::vector<cDownloadJob> jobs = queue->Jobs();
    const auto job = std::find_if(jobs.rbegin(), jobs.rend(), [&](const cDownloadJob& queued) {
        return queued.Folder == folder && queued.State == eJobState::Queued &&
               NothingToDownload(queued);
    });
    if (job != jobs.rend()) {
        JobDownloadsEnded(server, queue, found->second->window, *job);
    }
}

bool TDownloadQueues::QueueJob(const std::string& server, const std::string& name,
                               const std::vector<cQueuedBinary>& rows,
                               const std::string& password) {
    if (rows.empty() || stopping_) {
        return false;
    }
    // The password is asked for before a folder is made for nothing.
    if (workers_.count(server) == 0 &&
        !EnsureServerPassword(*prompts_, nullptr, store_, TPasswordVault(), server)) {
        return false;
    }
    std::string error;
    std::string folder = MakeJobFolder(paths_.DecodeFolder, name, error);
    if (folder.empty()) {
        prompts_->ShowError(nullptr, QString::fromStdString(error));
        return false;
    }
    cDownloadJob job = MakeDownloadJob(name, std::move(folder), rows);
    if (!password.empty()) {
        job.PasswordKey = TJobPasswords::NewKey();
        KeepJobPassword(job.Name, job.PasswordKey, password);
    }
    // Its recovery volumes wait in the intake until a repair asks for some;
    // its files are verified as they decode.
    intake_->Take(job);
    const std::string jobFolder = job.Folder;
    const std::string passwordKey = job.PasswordKey;
    if (!QueueJobs(server, {std::move(job)}, true)) {
        intake_->Forget(jobFolder);
        jobPasswords_.Forget(passwordKey);
        return false;
    }
    return true;
}

// Without a keyring the password lives until the program ends; the user
// hears so once a run.
void TDownloadQueues::KeepJobPassword(const std::string& jobName, const std::string& key,
                                      const std::string& password) {
    std::string error;
    if (jobPasswords_.Keep(key, password, error) || toldNoKeyring_) {
        return;
    }
    toldNoKeyring_ = true;
    prompts_->ShowMessage(
        nullptr, QString::fromStdString(
                     "The password of " + jobName + " is kept until the program ends: " + error +
                     " A job that comes back after a restart unpacks no password-protected "
                     "archive."));
}

void TDownloadQueues::JobDownloadsEnded(const std::string& server,
                                        std::shared_ptr<TDownloadQueue> queue,
                                        QPointer<TfrmDownload> window, const cDownloadJob& job) {
    if (const auto waiting = fetching_.find(job.Folder); waiting != fetching_.end()) {
        // The recovery volumes a run asked for are in: it goes on.
        const std::function<void()> done = std::move(waiting->second);
        fetching_.erase(waiting);
        done();
        if (window) {
            window->DropEndedJob(job); // the fetch is part of the job it serves
        }
        return;
    }
    if (stopping_) {
        return; // a job a closing program stopped stays as it is
    }
    const cAppOptions options = cAppOptions::Read(paths_.OptionsINIFile);
    cPostProcessInput input = intake_->InputFor(job, paths_.DecodeFolder);
    input.Settings.Repair = options.RepairWithPar2;
    input.Settings.Unpack = options.UnpackArchives;
    input.Settings.DeleteAfterSuccess = options.DeleteArchivesAfterSuccess;
    // Asked on the run's thread; queued on this one.
    auto fetch = [this, server, queue, jobId = job.Id, name = job.Name, folder = job.Folder](
                     const std::vector<std::string>& names, std::function<void()> done) {
        QMetaObject::invokeMethod(
            this,
            [this, server, queue, jobId, name, folder, names, done = std::move(done)] {
                // What is fetched stops being held, on disk too: the fetch
                // is a job in the job's folder, which a restart or a Stop
                // gives back to the job (RecoveryFetches.h).
                const std::optional<cDownloadJob> held = queue->Job(jobId);
                std::vector<cQueuedBinary> rest = held ? held->Held : std::vector<cQueuedBinary>{};
                const std::vector<cQueuedBinary> wanted = TakeHeldVolumes(rest, names);
                if (wanted.empty() || stopping_) {
                    done();
                    return;
                }
                fetching_[folder] = done;
                if (!QueueJobs(server, {MakeDownloadJob(name, folder, wanted)}, true)) {
                    fetching_.erase(folder);
                    done();
                    return;
                }
                queue->SetHeld(jobId, std::move(rest));
            },
            Qt::QueuedConnection);
    };
    // Ended on the run's thread; heard of on this one.
    auto ended = [this, server, queue, window](const cDownloadJob& endedJob) {
        QMetaObject::invokeMethod(
            this,
            [this, server, queue, window, endedJob] {
                PostProcessEnded(server, queue, window, endedJob);
            },
            Qt::QueuedConnection);
    };
    // A job that came back after a restart finds its password in the keyring.
    input.Password = jobPasswords_.Load(job.PasswordKey).value_or(std::string());
    postProcess_.Start(queue, job, std::move(input), std::move(ended), std::move(fetch));
}

// A stopped job's repair waits for no volumes: its fetch leaves the queue,
// the volumes not yet in going back to the job for a later run.
void TDownloadQueues::StopRecoveryFetches(TDownloadQueue& queue) {
    for (auto waiting = fetching_.begin(); waiting != fetching_.end();) {
        const std::optional<uint64_t> fetch = RecoveryFetchIn(queue, waiting->first);
        if (!fetch || !ReturnFetchToParent(queue, *fetch)) {
            ++waiting;
            continue;
        }
        const std::function<void()> done = std::move(waiting->second);
        waiting = fetching_.erase(waiting);
        done();
    }
}

// The job moves to the history through its window, or here when the user
// closed that window while the job was becoming its content.
void TDownloadQueues::PostProcessEnded(const std::string& server,
                                       const std::shared_ptr<TDownloadQueue>& queue,
                                       const QPointer<TfrmDownload>& window,
                                       const cDownloadJob& job) {
    // Stopped by the program closing: it stays queued on disk, to become
    // its content at the next start.
    if (stopping_ || (closed_ && job.State == eJobState::Stopped)) {
        return;
    }
    intake_->Forget(job.Folder);
    // The volumes fetched for its repair are held again in the job the
    // history keeps (this run's copy still names them all): a retry may
    // need any of them.
    if (const std::optional<cDownloadJob> queued = queue->Job(job.Id)) {
        std::vector<cQueuedBinary> volumes = job.Held;
        for (const cQueuedBinary& held : queued->Held) {
            if (std::none_of(volumes.begin(), volumes.end(), [&](const cQueuedBinary& volume) {
                    return volume.Subject == held.Subject;
                })) {
                volumes.push_back(held);
            }
        }
        if (volumes.size() != queued->Held.size()) {
            queue->SetHeld(job.Id, std::move(volumes));
        }
    }
    // The password has served once the job ended; a stopped one may run again.
    if (job.State != eJobState::Stopped) {
        jobPasswords_.Forget(job.PasswordKey);
    }
    if (window) {
        window->PostProcessEnded(job);
    } else {
        const std::optional<cDownloadJob> ended = queue->TakeEnded(job.Id);
        history_.Add(server, ended ? *ended : job, paths_.DecodeFolder + job.Folder,
                     QDateTime::currentSecsSinceEpoch());
    }
    // The last job of a queue without a worker went: its keeper lets go.
    if (const auto kept = postProcessing_.find(server); kept != postProcessing_.end() &&
                                                        kept->second->queue == queue &&
                                                        !AnyPostProcessing(*queue)) {
        kept->second->recorder->Detach(*queue);
        postProcessing_.erase(kept);
    }
    emit JobPostProcessed(job);
}
