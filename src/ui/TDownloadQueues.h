#pragma once

#include "download/cDownloadJob.h"
#include "download/cQueuedBinary.h"
#include "postprocess/TPostProcessRunner.h"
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
// When a worker has ended, its window either closes (the option "Close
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
    // not be made (shown to the user).
    bool QueueJob(const std::string& server, const std::string& name,
                  const std::vector<cQueuedBinary>& rows);

    // How many workers are running.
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

  signals:
    // A worker decoded a file (empty path: nothing could be decoded).
    void FileDecoded(const QString& path);
    // A worker was created with its window (for observers and tests).
    void WorkerStarted(const QString& server);
    // A worker has ended; emitted on the user-interface thread.
    void QueueEnded(const cQueueSummary& summary);

  private:
    struct Worker;
    // passwordAsked: the caller has made sure of the server's password.
    bool QueueJobs(const std::string& server, std::vector<cDownloadJob> jobs,
                   bool passwordAsked = false);
    void StartWorker(const std::string& server, std::vector<cDownloadJob> jobs);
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
    // Post-processing: the recovery volumes held back from each job, and
    // the fetches of some of them a run waits for, by the job's folder.
    void JobDownloadsEnded(const std::string& server, std::shared_ptr<TDownloadQueue> queue,
                           const cDownloadJob& job);
    std::map<std::string, std::vector<cQueuedBinary>> held_;
    std::map<std::string, std::function<void()>> fetching_;
    // Jobs becoming their content after their downloads; declared last, so
    // it stops and waits for them before anything else goes.
    TPostProcessRunner postProcess_;
};
