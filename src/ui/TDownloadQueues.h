#pragma once

#include "download/TJobHistory.h"
#include "download/cDownloadJob.h"
#include "download/cQueuedBinary.h"
#include "postprocess/TPostProcessIntake.h"
#include "postprocess/TPostProcessRunner.h"
#include "store/TJobPasswords.h"
#include "util/AppPaths.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TLiteNNTP;
class TRateLimit;

// How one server's queue run ended, for the main window's status bar.
struct cQueueSummary {
    std::string Server;
    int Decoded = 0;      // files written
    int Failed = 0;       // binaries taken that gave no file
    int Damaged = 0;      // of the decoded, those with parts missing or failing their checks
    int Left = 0;         // rows still queued when the worker ended
    bool Stopped = false; // the user stopped it (closed its window)
    // The summaries of the jobs with a folder that ended in the run
    // (JobSummaryText), in the order they ended.
    std::vector<std::string> Jobs;
    // The queue was paused: it stays, with Left files waiting.
    bool Paused = false;
};
// What every running queue adds up to, for the tray icon.
struct cQueueTotals {
    int Running = 0;                 // servers with a running worker
    int FilesLeft = 0;               // rows still queued on them
    double MegabytesPerSecond = 0.0; // their last speeds, added up
};
class TServerStore;
class TUserPrompts;
class TfrmDownload;

// The download queues of every server: at most one worker with its own
// window per server name. "Decode selected" hands the selected rows here.
// Lives on the user-interface thread; workers reach it only through their
// windows' gates.
//
// A queue may be paused (its window's Pause, Stop or close, or PauseAll):
// its worker ends and the queue with its window stays until Resume starts
// a new worker on it.
//
// Each server's queue is kept on disk while it has a worker
// (TQueueRecorder, holding the queue's lock): quitting leaves it there, and
// RestoreKeptQueues brings it back at the next start.
//
// When a worker has ended by itself, its window either closes (the option "Close
// download windows when done", or the user closed it already) or stays open
// with the run's summary until the user closes it.
//
// A worker that has already decided to finish (it found its queue empty,
// or its window was closed) takes no new rows. Rows queued for its server
// in that moment wait here and get a new worker and window as soon as the
// old worker's end has been handled, so a server never has two
// connections at once.
class TDownloadQueues : public QObject {
    Q_OBJECT
  public:
    // prompts may be null for the program's own message boxes; otherwise it
    // must outlive this object.
    TDownloadQueues(cAppPaths paths, TServerStore& store, TUserPrompts* prompts,
                    QObject* parent = nullptr);
    // Stops every worker first (StopAll).
    ~TDownloadQueues() override;

    // Queues rows on the worker of server, creating the worker and its
    // window when the server has none; otherwise the rows join the back of
    // the running queue. No rows, or a program closing down: nothing.
    // Each row is a job of its own without a folder: its file lands in the
    // download folder.
    void QueueSelectedBinaries(const std::string& server, const std::vector<cQueuedBinary>& rows);
    // Queues rows as one job named name (a release's, an NZB file's) in a
    // folder of its own below the download folder, named after it ("name
    // (2)" and on when taken). False when nothing was queued: no rows, a
    // program closing down, a password not given, or a folder that could
    // not be made (shown to the user). password: one given with the job
    // (an NZB file's), for its 7z archives: kept apart from the job, in the
    // keyring (TJobPasswords), until the job ends or leaves the queue.
    bool QueueJob(const std::string& server, const std::string& name,
                  const std::vector<cQueuedBinary>& rows, const std::string& password = {});

    // Pauses server's queue: its worker is stopped (the article fetches
    // end within a second) and the queue keeps its jobs and files, the
    // ones that were being fetched waiting again from their first article.
    // The window stays (hidden when the user closed it). Resume starts a
    // worker on the queue again and shows the window. Queueing on a paused
    // server adds to its queue, which stays paused.
    void Pause(const std::string& server);
    void Resume(const std::string& server);
    void PauseAll();
    void ResumeAll();
    // Queues come back paused from here on (the option "Start downloads
    // paused" for the queues restored at start): a new worker is not
    // started until Resume. The pause it makes is not kept on disk.
    void SetStartPaused(bool paused) { startPaused_ = paused; }
    // Gives every server whose queue was kept on disk its window back, in
    // the state it was left: paused stays paused, running resumes (unless
    // SetStartPaused). Called once at start.
    void RestoreKeptQueues();
    bool Paused(const std::string& server) const;
    // Shows every queue's window again (a paused one the user closed).
    void ShowWindows();

    // The speed limit of every download together, from the options file
    // (read at construction): every worker's connections share it, and a
    // new value holds at once for the running ones too.
    void ApplyOptions();
    const TRateLimit& RateLimit() const { return *rateLimit_; }

    // The jobs that ended, every server's, kept in each server's folder
    // (JobHistoryFile) and read back at construction; each window lists
    // its own in its History tab.
    TJobHistory& History() { return history_; }
    // Queues an entry's job again on its server, into its folder, its
    // recovery volumes held back (JobToRetry: a damaged job keeps the files
    // it decoded and fetches and repairs again); the entry leaves the
    // history. False when there is no such entry or nothing was queued.
    bool Retry(uint64_t entryId);

    // How many workers are running (a paused queue has none).
    int RunningCount() const;
    cQueueTotals Totals() const;
    // Asks every worker to stop and waits until all have ended (closing the
    // main window); a stop ends whatever a worker waits for within a
    // fraction of a second. What the workers still hand to the
    // user-interface thread is dropped, so the wait needs no event loop
    // and may run from anywhere on this thread, a slot of FileDecoded
    // included. QueueEnded is emitted for each.
    void StopAll();

    // The window of server's running worker, or null.
    TfrmDownload* Window(const std::string& server) const;

    // Called on a worker's thread with its connection before it connects
    // (a wire log, a test counting connections). Set before queueing.
    std::function<void(const std::string& server, TLiteNNTP&)> OnConnectionCreated;

    // Where the jobs become their content (a test wraps its stages).
    TPostProcessRunner& PostProcess() { return postProcess_; }

  signals:
    // A worker decoded a file (empty path: nothing could be decoded).
    void FileDecoded(const QString& path);
    // A worker was created with its window (for observers and tests).
    void WorkerStarted(const QString& server);
    // A job entered or left the history.
    void HistoryChanged();
    // A worker has ended; emitted on the user-interface thread.
    void QueueEnded(const cQueueSummary& summary);
    // A job's post-processing has ended (done, damaged, failed or stopped,
    // with what it said); emitted on the user-interface thread.
    void JobPostProcessed(const cDownloadJob& job);

  private:
    struct Worker;
    // A server's queue and its keeper on disk, kept past its worker while
    // jobs of it are becoming their content.
    struct PostProcessingQueue;
    void KeepHistoryOnDisk();
    void PostProcessRetried(const std::string& server, const std::string& folder);
    // passwordAsked: the caller has made sure of the server's password.
    bool QueueJobs(const std::string& server, std::vector<cDownloadJob> jobs,
                   bool passwordAsked = false);
    // False when the server's queue could not be kept (shown to the user)
    // or, restoring, when nothing was kept.
    bool StartWorker(const std::string& server, std::vector<cDownloadJob> jobs,
                     bool restoring = false);
    // The window of worker, its jobs queued; restored: its queue came back
    // from disk with jobs.
    bool StartWindow(const std::string& server, std::unique_ptr<Worker> worker,
                     std::vector<cDownloadJob> jobs, bool restored, bool restoring);
    void StartThread(const std::string& server, Worker& worker);
    void WorkerPaused(const std::string& server, Worker& worker);
    void WorkerEnded(Worker* worker);
    cQueueSummary Dismiss(const std::string& server, Worker& ended);

    cAppPaths paths_;
    TServerStore& store_;
    TUserPrompts* prompts_;
    std::map<std::string, std::unique_ptr<Worker>> workers_;
    // Jobs that came while their server's worker was finishing.
    std::map<std::string, std::vector<cDownloadJob>> pending_;
    // Windows of ended workers kept open for their summary; each deletes
    // itself when closed, the rest go with this object.
    std::vector<QPointer<TfrmDownload>> kept_;
    bool stopping_ = false;
    bool startPaused_ = false;
    TJobHistory history_;
    std::unique_ptr<TRateLimit> rateLimit_;
    // Post-processing: the recovery volumes held back from each job and
    // the verifiers of its files (shared with the windows, whose workers
    // feed them), and the fetches of held volumes a run waits for, by the
    // job's folder.
    void JobDownloadsEnded(const std::string& server, std::shared_ptr<TDownloadQueue> queue,
                           QPointer<TfrmDownload> window, const cDownloadJob& job);
    void PostProcessEnded(const std::string& server, const std::shared_ptr<TDownloadQueue>& queue,
                          const QPointer<TfrmDownload>& window, const cDownloadJob& job);
    std::shared_ptr<TPostProcessIntake> intake_ = std::make_shared<TPostProcessIntake>();
    std::map<std::string, std::function<void()>> fetching_;
    void StopRecoveryFetches(TDownloadQueue& queue);
    void KeepJobPassword(const std::string& jobName, const std::string& key,
                         const std::string& password);
    // The passwords given with jobs, by their keys.
    TJobPasswords jobPasswords_;
    bool toldNoKeyring_ = false;
    // By server: a job leaves the queue on disk only once it became its
    // content, so the queue stays kept after its worker ended, and the
    // server's next worker goes on with it.
    std::map<std::string, std::unique_ptr<PostProcessingQueue>> postProcessing_;
    // The program closed (StopAll): a job stopped by it stays queued, not
    // in the history.
    bool closed_ = false;
    // Jobs becoming their content after their downloads; declared last, so
    // it stops and waits for them before anything else goes.
    TPostProcessRunner postProcess_;
};
