#include "ui/TDownloadQueues.h"

#include "download/DownloadJob.h"
#include "download/JobHistoryFile.h"
#include "download/TDownloadQueue.h"
#include "download/TDownloadThread.h"
#include "download/TQueueJournal.h"
#include "download/TQueueRecorder.h"
#include "download/TRateLimit.h"
#include "nntp/TlsCertificate.h"
#include "postprocess/JobRetry.h"
#include "postprocess/RecoveryFetches.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "ui/DownloadFigures.h"
#include "ui/ServerAccountPrompts.h"
#include "ui/TDownloadQueuesParts.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmDownload.h"
#include "util/AppOptions.h"

#include <QMetaObject>
#include <algorithm>
#include <filesystem>
#include <unordered_set>

TDownloadQueues::TDownloadQueues(cAppPaths paths, TServerStore& store, TUserPrompts* prompts,
                                 QObject* parent)
    : QObject(parent), paths_(std::move(paths)), store_(store),
      prompts_(prompts ? prompts : &DefaultUserPrompts()),
      rateLimit_(std::make_unique<TRateLimit>()) {
    ApplyOptions();
    KeepHistoryOnDisk();
    history_.SetChangeCallback([this] {
        emit HistoryChanged();
        for (const auto& [server, worker] : workers_) {
            worker->window->RefreshHistory();
        }
        for (const QPointer<TfrmDownload>& window : kept_) {
            if (window) {
                window->RefreshHistory();
            }
        }
    });
}

// Each server's ended jobs come back from its history file, and every
// change writes that server's file again.
void TDownloadQueues::KeepHistoryOnDisk() {
    uint64_t id = 0;
    for (const std::string& server : store_.ListServers()) {
        std::string message;
        for (cHistoryEntry& entry :
             JobHistoryFile::Read(store_.GetServerFolder(server), server, message)) {
            entry.Id = ++id;
            history_.Restore(std::move(entry));
        }
        if (!message.empty()) {
            prompts_->ShowError(nullptr, QString::fromStdString(message));
        }
    }
    history_.SetRecorder([this](const cHistoryEntry& entry, bool) {
        if (!store_.ServerExists(entry.Server)) {
            return;
        }
        std::string message;
        if (!JobHistoryFile::Write(store_.GetServerFolder(entry.Server),
                                   history_.Entries(entry.Server), message)) {
            prompts_->ShowError(nullptr, QString::fromStdString(message));
        }
    });
}

void TDownloadQueues::ApplyOptions() {
    constexpr int64_t kKB = 1024;
    rateLimit_->SetLimit(int64_t{cAppOptions::Read(paths_.OptionsINIFile).SpeedLimitKB} * kKB);
}

TDownloadQueues::~TDownloadQueues() {
    StopAll();
    for (const QPointer<TfrmDownload>& window : kept_) {
        delete window.data();
    }
}

void TDownloadQueues::QueueSelectedBinaries(const std::string& server,
                                            const std::vector<cQueuedBinary>& rows) {
    QueueJobs(server, SingleFileJobs(rows));
}

bool TDownloadQueues::QueueJobs(const std::string& server, std::vector<cDownloadJob> jobs,
                                bool passwordAsked) {
    if (jobs.empty() || stopping_) {
        return false;
    }
    auto found = workers_.find(server);
    if (found == workers_.end()) {
        // A password the keyring does not hold is asked for here, once per
        // run, never by the worker.
        if (!passwordAsked &&
            !EnsureServerPassword(*prompts_, nullptr, store_, TPasswordVault(), server)) {
            return false;
        }
        // The fill servers' too: the worker may need any of them.
        EnsureFillServerPasswords(*prompts_, nullptr, store_, TPasswordVault(), server);
        return StartWorker(server, std::move(jobs));
    } else if (found->second->pausing || found->second->paused) {
        // Waits in the paused queue (a worker winding down for a pause
        // takes no more files).
        found->second->window->QueueJobs(std::move(jobs));
    } else if (found->second->window->Finishing()) {
        std::vector<cDownloadJob>& waiting = pending_[server];
        waiting.insert(waiting.end(), std::make_move_iterator(jobs.begin()),
                       std::make_move_iterator(jobs.end()));
    } else {
        found->second->window->QueueJobs(std::move(jobs));
    }
    return true;
}

bool TDownloadQueues::StartWorker(const std::string& server, std::vector<cDownloadJob> jobs,
                                  bool restoring) {
    auto worker = std::make_unique<Worker>();
    // Jobs of the last worker still becoming their content: the same queue
    // goes on, kept as it was.
    if (const auto kept = postProcessing_.find(server); kept != postProcessing_.end()) {
        worker->queue = kept->second->queue;
        worker->recorder = std::move(kept->second->recorder);
        postProcessing_.erase(kept);
        return StartWindow(server, std::move(worker), std::move(jobs), false, restoring);
    }
    worker->queue = std::make_shared<TDownloadQueue>();
    // A server the store does not know has no folder to keep its queue
    // in; its worker ends at once, saying so.
    if (!store_.ServerExists(server)) {
        return StartWindow(server, std::move(worker), std::move(jobs), false, restoring);
    }
    worker->recorder = std::make_unique<TQueueRecorder>();
    TQueueRecorder::cOpenResult opened;
    const bool kept = worker->recorder->Open(store_.GetServerFolder(server), server, opened);
    if (!opened.Notice.empty()) {
        prompts_->ShowMessage(nullptr, QString::fromStdString(opened.Notice));
    }
    if (!kept) {
        prompts_->ShowError(nullptr, QString::fromStdString(opened.Error));
        return false;
    }
    // A record that cannot be written (a full disk) pauses the queue, which
    // the journal still holds as it was before.
    worker->recorder->SetFailureCallback([this, server](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            [this, server, message] {
                prompts_->ShowError(nullptr, QString::fromStdString(message));
                Pause(server);
            },
            Qt::QueuedConnection);
    });
    // A job removed or cleared from the queue takes its password along.
    worker->recorder->SetPasswordGoneCallback([this](const std::string& key) {
        QMetaObject::invokeMethod(
            this, [this, key] { jobPasswords_.Forget(key); }, Qt::QueuedConnection);
    });
    worker->recorder->SetDownloadFolder(paths_.DecodeFolder);
    worker->recorder->Restore(*worker->queue);
    // A repair's fetch cut off by the program's end is its job's again: the
    // job's post-processing, restored below, fetches what it still needs.
    ReturnRecoveryFetches(*worker->queue);
    // With their recovery volumes still held, for a repair after them.
    for (const cDownloadJob& job : worker->queue->Jobs()) {
        intake_->Resume(job);
    }
    const bool restored = !worker->queue->Jobs().empty();
    if (!restored && jobs.empty()) {
        worker->recorder->Detach(*worker->queue);
        return false;
    }
    // Cut off while it became its content (the program ended): it does so
    // again, its files read back.
    std::vector<cDownloadJob> again;
    for (const cDownloadJob& job : worker->queue->Jobs()) {
        if (job.HasFolder() && job.DownloadsEnded() && job.State != eJobState::Stopped) {
            again.push_back(job);
        }
    }
    const std::shared_ptr<TDownloadQueue> queue = worker->queue;
    if (!StartWindow(server, std::move(worker), std::move(jobs), restored, restoring)) {
        return false;
    }
    const QPointer<TfrmDownload> window = Window(server);
    for (const cDownloadJob& job : again) {
        JobDownloadsEnded(server, queue, window, job);
    }
    return true;
}

bool TDownloadQueues::StartWindow(const std::string& server, std::unique_ptr<Worker> worker,
                                  std::vector<cDownloadJob> jobs, bool restored, bool restoring) {
    worker->window = new TfrmDownload(paths_.OptionsINIFile, *prompts_, worker->queue);
    worker->window->SetDownloadFolder(paths_.DecodeFolder);
    worker->window->SetPostProcessIntake(intake_);
    worker->window->SetPostProcessStopHandler([this, queue = worker->queue] {
        const bool stopped = postProcess_.Stop(*queue);
        StopRecoveryFetches(*queue);
        return stopped;
    });
    connect(worker->window, &TfrmDownload::FileDecodedOnUiThread, this,
            &TDownloadQueues::FileDecoded);
    connect(worker->window, &TfrmDownload::SpeedLimitChanged, this, &TDownloadQueues::ApplyOptions);
    worker->window->SetPauseHandler([this, server](bool pause) {
        if (pause) {
            Pause(server);
        } else {
            Resume(server);
        }
    });
    // A refused certificate comes with the question whether to trust it, as
    // in the main window's fetch; the next download then connects.
    TfrmDownload* window = worker->window;
    worker->window->SetFailureHandler([this, window, server](const std::string& failure) {
        if (!FingerprintInRefusal(failure)) {
            return false;
        }
        OfferToTrustCertificate(*prompts_, window, store_, server, failure);
        return true;
    });
    worker->window->SetHistory(history_, server, [this](uint64_t entryId) { Retry(entryId); });
    // A job's downloads ended: it becomes its content, on a thread of its own.
    worker->window->SetJobEndedHandler(
        [this, server, queue = worker->queue, window = QPointer<TfrmDownload>(worker->window)](
            const cDownloadJob& job) { JobDownloadsEnded(server, queue, window, job); });
    if (restored) {
        worker->window->CountRestoredJobs();
    }
    worker->window->QueueJobs(std::move(jobs));
    Worker* raw = worker.get();
    workers_[server] = std::move(worker);
    // A queue left paused comes back paused; an empty one kept paused
    // does not hold back what is queued now. "Start downloads paused" holds
    // a queue back for this start only: what is kept on disk stays the
    // user's last choice (running), so the next start without the option
    // resumes it, and only the user's own Pause, now or later, keeps it
    // paused across starts.
    bool paused = startPaused_ || (restored && raw->recorder->Paused());
    if (!paused && raw->recorder && raw->recorder->Paused()) {
        raw->recorder->SetPaused(false);
    }
    if (!paused && restoring &&
        !EnsureServerPassword(*prompts_, nullptr, store_, TPasswordVault(), server)) {
        paused = true;
    }
    if (paused) {
        raw->paused = true;
        raw->window->ShowPaused(true);
        raw->window->show();
    } else {
        StartThread(server, *raw);
    }
    emit WorkerStarted(QString::fromStdString(server));
    return true;
}

void TDownloadQueues::RestoreKeptQueues() {
    for (const std::string& server : store_.ListServers()) {
        std::error_code error;
        if (workers_.count(server) == 0 &&
            std::filesystem::exists(store_.GetServerFolder(server) + TQueueJournal::kFileName,
                                    error)) {
            StartWorker(server, {}, true);
        }
    }
}

void TDownloadQueues::StartThread(const std::string& server, Worker& worker) {
    worker.thread =
        std::make_unique<TDownloadThread>(server, store_, paths_.DecodeFolder, *worker.window);
    TDownloadThread* thread = worker.thread.get();
    if (worker.recorder) {
        thread->SetKeptWorkFiles(worker.recorder->KeptWorkFiles());
        thread->SetPartJournal(worker.recorder.get());
    }
    thread->SetRateLimit(rateLimit_.get());
    worker.window->SetCloseHandler([thread] { thread->WindowClosed(); });
    if (OnConnectionCreated) {
        thread->OnConnectionCreated = [hook = OnConnectionCreated, server](TLiteNNTP& nntp) {
            hook(server, nntp);
        };
    }
    // The end notification comes on the worker's thread as its last act and
    // goes through the window's gate like everything else the worker says;
    // the pair is removed on this thread, which then joins and deletes it.
    // A stop closes the gate first and ends the pair itself.
    Worker* raw = &worker;
    thread->Start([this, raw] { raw->window->Gate().Post([this, raw] { WorkerEnded(raw); }); });
}

void TDownloadQueues::Pause(const std::string& server) {
    auto found = workers_.find(server);
    if (found == workers_.end() || found->second->pausing || found->second->paused) {
        return;
    }
    Worker& worker = *found->second;
    if (!worker.thread) {
        return;
    }
    worker.pausing = true;
    if (worker.recorder) {
        worker.recorder->SetPaused(true);
    }
    worker.window->ShowPausing();
    worker.thread->RequestCancel();
}

void TDownloadQueues::Resume(const std::string& server) {
    auto found = workers_.find(server);
    if (found == workers_.end() || !found->second->paused || stopping_) {
        return;
    }
    if (!EnsureServerPassword(*prompts_, found->second->window, store_, TPasswordVault(), server)) {
        return;
    }
    EnsureFillServerPasswords(*prompts_, found->second->window, store_, TPasswordVault(), server);
    Worker& worker = *found->second;
    if (worker.recorder) {
        worker.recorder->SetPaused(false);
    }
    worker.paused = false;
    worker.window->ShowPaused(false);
    StartThread(server, worker);
}

void TDownloadQueues::PauseAll() {
    for (const auto& [server, worker] : workers_) {
        Pause(server);
    }
}

void TDownloadQueues::ResumeAll() {
    std::vector<std::string> servers;
    for (const auto& [server, worker] : workers_) {
        servers.push_back(server);
    }
    for (const std::string& server : servers) {
        Resume(server);
    }
}

void TDownloadQueues::ShowWindows() {
    for (const auto& [server, worker] : workers_) {
        worker->window->show();
        worker->window->raise();
    }
}

bool TDownloadQueues::Paused(const std::string& server) const {
    auto found = workers_.find(server);
    return found != workers_.end() && found->second->paused;
}

// The worker stopped for a pause: what it had started waits again, and the
// window stays with the queue, which waits for Resume.
void TDownloadQueues::WorkerPaused(const std::string& server, Worker& worker) {
    worker.window->SetCloseHandler(nullptr);
    cQueueSummary summary;
    summary.Server = server;
    summary.Decoded = worker.thread->DecodedCount();
    summary.Failed = worker.thread->FailedCount();
    summary.Damaged = worker.thread->DamagedCount();
    summary.Stopped = true;
    summary.Paused = true;
    worker.thread.reset(); // the thread has returned from its run: a short join
    summary.Left = worker.window->QueuedCount();
    worker.pausing = false;
    worker.paused = true;
    worker.window->ShowPaused(true);
    emit QueueEnded(summary);
}

void TDownloadQueues::WorkerEnded(Worker* worker) {
    auto found = workers_.begin();
    while (found != workers_.end() && found->second.get() != worker) {
        ++found;
    }
    if (found == workers_.end()) {
        return;
    }
    const std::string server = found->first;
    // Paused with something left: the worker goes, the queue and its
    // window stay.
    if (worker->pausing && !stopping_) {
        worker->queue->RequeueStarted();
    }
    if (worker->pausing && !stopping_ && worker->queue->Count() > 0) {
        WorkerPaused(server, *worker);
        return;
    }
    std::unique_ptr<Worker> ended = std::move(found->second);
    workers_.erase(found);
    // Jobs that joined the queue just as the worker found it empty (it
    // takes them on its own thread, so the window cannot tell in time) go
    // on with the jobs that came while it was finishing.
    std::vector<cDownloadJob> jobs;
    if (ended->thread && ended->thread->QueueFinished() && !ended->thread->CancelRequested()) {
        jobs = ended->queue->TakeQueuedJobs();
    }
    cQueueSummary summary = Dismiss(server, *ended);

    auto waiting = pending_.find(server);
    if (waiting != pending_.end()) {
        jobs.insert(jobs.end(), std::make_move_iterator(waiting->second.begin()),
                    std::make_move_iterator(waiting->second.end()));
        pending_.erase(waiting);
    }
    if (!jobs.empty() && !stopping_) {
        // A retried job that waited here with every file in its folder.
        std::vector<std::string> ready;
        for (const cDownloadJob& job : jobs) {
            if (job.HasFolder() && NothingToDownload(job)) {
                ready.push_back(job.Folder);
            }
        }
        if (StartWorker(server, std::move(jobs))) {
            for (const std::string& folder : ready) {
                PostProcessRetried(server, folder);
            }
        }
    }
    emit QueueEnded(summary);
}

// The worker's thread has ended (or is about to, with nothing left to hand
// over): the summary is taken, the thread joined and the window goes.
cQueueSummary TDownloadQueues::Dismiss(const std::string& server, Worker& ended) {
    ended.window->SetCloseHandler(nullptr);
    ended.window->SetFailureHandler(nullptr);
    ended.window->SetPauseHandler(nullptr);
    cQueueSummary summary;
    summary.Server = server;
    summary.Left = ended.window->QueuedCount();
    // A paused queue has no worker: it ends as stopped.
    summary.Stopped = true;
    if (ended.thread) {
        summary.Decoded = ended.thread->DecodedCount();
        summary.Failed = ended.thread->FailedCount();
        summary.Damaged = ended.thread->DamagedCount();
        summary.Stopped = ended.thread->CancelRequested() && !ended.thread->QueueFinished();
    }
    // A program closing down keeps the queue on disk as it is, for the
    // next start; what ends below is not recorded.
    if (stopping_ && ended.recorder) {
        ended.recorder->Detach(*ended.queue);
    }
    std::unordered_set<uint64_t> before;
    for (const cDownloadJob& job : ended.queue->Jobs()) {
        before.insert(job.Id);
    }
    // The jobs the run left unfinished end here; the window lists them with
    // their summaries, the main window's status bar shows them. Those a
    // stop cut short stay queued on disk, so not in the history.
    ended.window->EndJobs(summary.Stopped, ended.recorder != nullptr);
    summary.Jobs = ended.window->EndedJobSummaries();

    ended.thread.reset(); // the thread has returned from its run: a short join
    if (!stopping_ && ended.recorder) {
        // The jobs that went to the history leave the queue on disk; a run
        // stopped short keeps them there to go on with.
        if (!summary.Stopped) {
            for (const cDownloadJob& job : ended.queue->Jobs()) {
                before.erase(job.Id);
            }
            for (const uint64_t id : before) {
                ended.recorder->JobRemoved(id);
            }
        }
        if (AnyPostProcessing(*ended.queue)) {
            auto kept = std::make_unique<PostProcessingQueue>();
            kept->queue = ended.queue;
            kept->recorder = std::move(ended.recorder);
            postProcessing_[server] = std::move(kept);
        } else {
            ended.recorder->Detach(*ended.queue);
        }
    }
    ended.recorder.reset();
    ended.pausing = false;
    // A window the user closed, or one of a program closing down, has no
    // one to read its summary.
    if (!stopping_ && ended.window->isVisible() &&
        !cAppOptions::Read(paths_.OptionsINIFile).CloseDownloadWindowsWhenDone) {
        cRunSummary run;
        run.Decoded = summary.Decoded;
        run.Damaged = summary.Damaged;
        run.Failed = summary.Failed;
        run.Left = summary.Left;
        run.Stopped = summary.Stopped;
        run.Seconds = ended.window->ElapsedSeconds();
        ended.window->ShowSummary(run);
        std::erase_if(kept_, [](const QPointer<TfrmDownload>& window) { return window.isNull(); });
        kept_.emplace_back(ended.window);
    } else {
        ended.window->close(); // keeps its size for the next one
        ended.window->DeleteWhenIdle();
    }
    return summary;
}

int TDownloadQueues::RunningCount() const {
    return static_cast<int>(std::count_if(workers_.begin(), workers_.end(), [](const auto& entry) {
        return entry.second->thread != nullptr;
    }));
}

cQueueTotals TDownloadQueues::Totals() const {
    cQueueTotals totals;
    for (const auto& [server, worker] : workers_) {
        if (!worker->thread) {
            continue; // paused
        }
        ++totals.Running;
        if (worker->window) {
            totals.FilesLeft += worker->window->QueuedCount();
            totals.MegabytesPerSecond += worker->window->TransferRate();
        }
    }
    return totals;
}

TfrmDownload* TDownloadQueues::Window(const std::string& server) const {
    auto found = workers_.find(server);
    return found == workers_.end() ? nullptr : found->second->window;
}

void TDownloadQueues::StopAll() {
    stopping_ = true;
    closed_ = true;
    pending_.clear();
    // The queues kept for their jobs' post-processing keep them on disk as
    // they are: the stop below is not recorded.
    for (auto& [server, kept] : postProcessing_) {
        kept->recorder->Detach(*kept->queue);
    }
    postProcessing_.clear();
    postProcess_.StopAll(); // a repair or an unpack ends at once, leaving the files as they were
    // Every worker is asked first, so they all wind down at once. A closed
    // gate drops what the worker still hands over and releases it from a
    // call it waits in; then waiting for it needs nothing from this thread.
    for (auto& [server, worker] : workers_) {
        worker->window->SetPauseHandler(nullptr);
        worker->window->RequestStop();
        worker->window->Gate().Close();
    }
    std::map<std::string, std::unique_ptr<Worker>> stopped = std::move(workers_);
    workers_.clear();
    for (auto& [server, worker] : stopped) {
        if (worker->thread) {
            worker->thread->Wait();
        }
        // The worker's own close of its window went with the gate: closing
        // it here keeps its size for the next one.
        worker->window->close();
        emit QueueEnded(Dismiss(server, *worker));
    }
    stopping_ = false;
}
