#pragma once

#include "download/IDownloadSurroundings.h"
#include "ui/TDownloadTotals.h"
#include "ui/TUiThreadGate.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenuBar;
class QProgressBar;
class QHBoxLayout;
class QKeyEvent;
class QPushButton;
class QTreeView;
class TDownloadQueue;
class QTabWidget;
class TDownloadQueueModel;
class TJobHistory;
class TJobHistoryModel;
class TPostProcessIntake;
class TUserPrompts;
class TfrmErrorDisplay;
struct cRunSummary;

// The window of one server's download worker: what is being fetched, the
// status line, the progress of the binary in progress, the files and bytes
// of the whole queue done so far, the speed, the connections in use and the
// time left, and the jobs of the queue: each job with a folder with its
// files beneath, its progress and, once it ended, its summary; each file
// queued by itself while it waits. The jobs are the server's core queue
// (TDownloadQueue), shared with the worker, which takes its files from it
// directly; the list is a view over it. A top-level window of its own
// (not owned by the main window), created hidden. Pause (Space), Stop
// (Escape) and closing the window while the worker runs pause the queue
// through its owner (SetPauseHandler): the worker ends, the jobs stay, and
// a paused window's Stop turns into Close, which hides it with its queue.
// A window without a pause handler asks the worker to stop instead. The
// order buttons (Ctrl+arrows, Ctrl+Home/End, a drag) move jobs and files;
// the menu sets the speed limit and clears the queue; the History tab
// lists the jobs that ended. When the worker has ended by itself its owner
// either closes the window or has it show how the run went (ShowSummary)
// until the user closes it.
//
// It is the worker's IDownloadSurroundings: the worker calls those members
// on its own thread and each is handed to the user-interface thread through
// the window's gate, the same way the main window's fetch reaches it. What
// needs no answer is posted; the worker waits only for a failure (which may
// ask the user a question) and for the queue's rows. Closing the gate drops
// what is still on its way and releases a waiting worker, so the owner can
// close it and then wait for the worker without serving its calls.
class TfrmDownload : public QWidget, public IDownloadSurroundings {
    Q_OBJECT

  public:
    static constexpr int kDesignedWidth = 350;
    static constexpr int kDesignedHeight = 389;
    static constexpr int kMinimumWidth = 350;
    static constexpr int kMinimumHeight = 358;
    static constexpr const char* kSection = "DownloadWindow";

    // optionsFile: the options file the window keeps its size in. prompts
    // must outlive the window. queue: the rows the list shows (a queue of
    // its own when none is given).
    TfrmDownload(std::string optionsFile, TUserPrompts& prompts,
                 std::shared_ptr<TDownloadQueue> queue = nullptr);
    ~TfrmDownload() override;

    // Runs when the window closes, by the user or by the worker, before the
    // size is saved (the worker's WindowClosed: a stop request unless the
    // queue is finished). Cleared before the worker goes away.
    void SetCloseHandler(std::function<void()> handler);
    // Called on the user-interface thread with each job with a folder whose
    // downloads ended (its post-processing starts there).
    void SetJobEndedHandler(std::function<void(const cDownloadJob&)> handler);
    // The job's post-processing ended (its final state is in the queue):
    // it moves to the history.
    void PostProcessEnded(const cDownloadJob& job);
    // An ended job that served another (the recovery volumes a repair
    // fetched) leaves the list without a history entry of its own.
    void DropEndedJob(const cDownloadJob& job);
    // Where the decoders' bytes of jobs queued for post-processing go (their
    // block verifiers) and their ends; set before the worker starts.
    void SetPostProcessIntake(std::shared_ptr<TPostProcessIntake> intake);
    // Stop and Escape also stop this queue's jobs that are becoming their
    // content (verify, repair, unpack): the handler does, true when there
    // were any. They end stopped, their files as they were.
    void SetPostProcessStopHandler(std::function<bool()> handler);
    // Sees every failure before it goes into the error report, on the
    // user-interface thread while the worker waits; true when it dealt with
    // the failure itself (a question instead of the report).
    void SetFailureHandler(std::function<bool(const std::string&)> handler);

    // Pause and Resume (the button, Space, the menu), Stop and Escape while
    // the worker runs, and closing the window while it runs: the owner
    // stops the worker and keeps the queue (pause true) or starts a worker
    // on it again (false), and says so through ShowPaused. Without a
    // handler, Stop and closing only ask the worker to stop.
    void SetPauseHandler(std::function<void(bool pause)> handler);
    // The owner's word: the worker has ended and the queue waits (true),
    // or a new worker runs on it (false).
    void ShowPaused(bool paused);
    // The owner has asked the worker to end for a pause.
    void ShowPausing();
    bool Paused() const { return paused_; }
    // The Pause/Resume button and Space.
    void btnPauseClick();
    // The menu's "Clear queue": after a question, every job that has not
    // ended and is not being downloaded leaves the queue.
    void ClearQueueClick();
    // The menu's "Speed limit...": asks for the limit of every download
    // together, writes it to the options and emits SpeedLimitChanged.
    void SpeedLimitClick();
    // The selected job or file one place up or down, or to the top or the
    // bottom among its own (the buttons, Ctrl+Up/Down, Ctrl+Home/End).
    enum class eQueueMove : uint8_t { Up, Down, Top, Bottom };
    void MoveSelected(eQueueMove move);

    // The jobs that ended go to history, listed for server in the History
    // tab, whose Retry hands an entry's Id to retry (its owner queues the
    // job again) and whose Remove takes the entry out. Without a history
    // an ended job stays in the queue list with its summary.
    void SetHistory(TJobHistory& history, std::string server,
                    std::function<void(uint64_t entryId)> retry);
    // The history changed: the tab lists it anew.
    void RefreshHistory();
    TJobHistoryModel* HistoryModel() const { return historyModel_; }
    // The History tab's buttons, on its selected entries.
    void btnRetryClick();
    void btnRemoveHistoryClick();

    // Appends rows to the back of the queue, each a job of its own without
    // a folder, with an Id of its own.
    void QueueRows(const std::vector<cQueuedBinary>& rows);
    // Appends jobs to the back of the queue.
    void QueueJobs(std::vector<cDownloadJob> jobs);
    // The queue came back from disk with jobs already in it: their files
    // that still wait count in the totals.
    void CountRestoredJobs();
    // The download folder (ends in "/"): where a job's folder is shown.
    void SetDownloadFolder(std::string folder);
    // The worker has ended: the jobs it left unfinished end (stopped when
    // stopped), and stay listed with their summaries. keptOnDisk: the
    // queue stays kept on disk, so a job stopped stays queued there and
    // does not go to the history.
    void EndJobs(bool stopped, bool keptOnDisk);
    // The summaries of the jobs with a folder that ended so far, in order.
    const std::vector<std::string>& EndedJobSummaries() const { return jobSummaries_; }
    TDownloadQueueModel& QueueModel() const { return *queueModel_; }
    // The rows still waiting, top to bottom.
    std::vector<cQueuedBinary> QueuedRows() const;
    int QueuedCount() const;
    // The speed last shown, in MB/s; 0 before the first figures.
    double TransferRate() const { return transferRate_; }
    TDownloadQueue& Queue() const { return *queue_; }

    // True once the worker is bound to finish without looking at the queue
    // again: it found the queue empty, the window was closed, or it was
    // told to close. Rows queued after that would never be fetched.
    bool Finishing() const { return finishing_; }
    // A stop request from outside (the program is closing).
    void RequestStop();
    // The Stop button and Escape: the worker stops as when the window is
    // closed, and the window stays. Once the run is over the button closes.
    void btnStopClick();
    // The worker has ended and the window stays open: the run's summary
    // line, a Close button, and closing the window deletes it.
    void ShowSummary(const cRunSummary& run);
    bool ShowsSummary() const { return showsSummary_; }
    // Seconds since the window was created, the length of its run.
    int64_t ElapsedSeconds() const { return clock_.elapsed() / 1000; }
    const TDownloadTotals& Totals() const { return totals_; }

    // The way from the worker's thread to this window's; its owner posts
    // the worker's end through it and closes it before waiting for the
    // worker.
    TUiThreadGate& Gate() { return gate_; }

    // Deletes the window once no prompt of its own is open (a prompt's
    // event loop may run the worker's end notification).
    void DeleteWhenIdle();

    // The Delete key of the queue list.
    void QueueListKeyDown(int key);

    // IDownloadSurroundings, called from the worker's thread.
    void ShowStatus(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void SetAccountLabel(const std::string& text) override;
    void ShowBinary(const std::string& subject, const std::string& newsgroup,
                    const std::string& dateText, const std::string& sizeText) override;
    void SetProgressMax(int64_t maximum) override;
    void SetProgress(int64_t position) override;
    // The queue is safe across threads: these look at it and change it on
    // the worker's thread, with no hand-off.
    std::optional<cQueuedBinary> PeekFirstQueued() override;
    void RemoveQueued(uint64_t id) override;
    std::optional<cQueuedBinary> PeekQueued(std::size_t index) override;
    void ShowTransferRate(double megabytesPerSecond, int connections) override;
    void ShowWindow() override;
    void CloseWindow() override;
    void FileDecoded(const std::string& path) override;
    void BinaryEnded(const cQueuedBinary& row, eJobFileState outcome, const std::string& path,
                     const std::vector<cArticleSourceCount>& sources) override;
    IDecodedBytesObserver* DecodeObserver(const cQueuedBinary& row, bool resumed) override;

  signals:
    // Emitted on the user-interface thread, in the order the worker called.
    void StatusShown(const QString& text);
    // A job with a folder ended: its summary (JobSummaryText).
    void JobEnded(const QString& summary);
    void FileDecodedOnUiThread(const QString& path);
    // The user set a new speed limit (written to the options file).
    void SpeedLimitChanged();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void FormCreate();
    void FormClose();
    void CentreOnScreen();
    // Runs action on the user-interface thread: at once when called there,
    // else posted through the gate without waiting.
    void PostToUi(std::function<void()> action);
    void ApplyProgress(int64_t position);
    void ShowTotals();
    void ShowTransfer();
    bool AskYesNo(const QString& text);
    void JobHasEnded(const cDownloadJob& job);
    // Some job of the queue is verifying, repairing or unpacking.
    bool PostProcessing() const;
    // Once the run is over the button closes the window, unless jobs are
    // still becoming their content: then it stops them first.
    void ShowStopOrClose();
    void RemoveFromQueue(uint64_t id);
    // TfrmDownloadControl.cpp: the menu, the pause and order buttons.
    void CreateMenu();
    QHBoxLayout* CreateOrderButtons();
    bool QueueListShortcut(const QKeyEvent& key);
    // TfrmDownloadHistory.cpp: the History tab.
    QWidget* CreateHistoryPage();
    void MoveToHistory(const cDownloadJob& job);
    std::vector<uint64_t> SelectedHistoryIds() const;

    std::string optionsFile_;
    TUserPrompts& prompts_;
    TUiThreadGate gate_{this};
    std::function<void()> closeHandler_;
    std::function<bool(const std::string&)> failureHandler_;
    std::function<void(const cDownloadJob&)> jobEndedHandler_;
    std::shared_ptr<TPostProcessIntake> intake_;
    std::function<bool()> postProcessStop_;
    QPointer<TfrmErrorDisplay> report_; // this run's failures, while it is open
    std::shared_ptr<TDownloadQueue> queue_;
    TDownloadQueueModel* queueModel_ = nullptr;
    std::atomic<bool> finishing_{false}; // set on the worker's thread too
    int promptDepth_ = 0;
    bool deleteWhenIdle_ = false;
    bool sizeErrorShown_ = false;
    double transferRate_ = 0.0;
    int64_t progressMax_ = 100;
    int64_t progressDivisor_ = 1; // scales 64-bit sizes into the bar's int range
    TDownloadTotals totals_;
    std::string downloadFolder_;
    std::vector<std::string> jobSummaries_;
    std::atomic<uint64_t> currentFile_{0}; // the file in progress; set on the worker's thread
    QElapsedTimer clock_;
    double bytesPerSecond_ = -1; // none measured yet
    int connections_ = 0;
    bool sessionOver_ = false;  // the worker said it has finished
    bool showsSummary_ = false; // kept open for the summary; deleted when closed
    std::function<void(bool)> pauseHandler_;
    TJobHistory* history_ = nullptr;
    std::string historyServer_;
    std::function<void(uint64_t)> retry_;
    TJobHistoryModel* historyModel_ = nullptr;
    bool paused_ = false;

    QLabel* Image1 = nullptr;
    QLabel* lblAccount = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblSubject = nullptr;
    QLabel* lblNewsgroup = nullptr;
    QLabel* lblDateTime = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* lblTotals = nullptr;   // "3 of 22 files, 45.2 MB of 310.0 MB"
    QLabel* lblTransfer = nullptr; // speed, connections and time left, once measured
    QLabel* lblSummary = nullptr;  // how the run went, once it is over
    QPushButton* btnStop = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnTop = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnBottom = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTreeView* HistoryList = nullptr;
    QPushButton* btnRetry = nullptr;
    QPushButton* btnRemoveHistory = nullptr;
    QTreeView* QueueList = nullptr;
};
