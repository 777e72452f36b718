#pragma once

#include "TTerminalProgress.h"
#include "download/IDownloadSurroundings.h"
#include "download/TDownloadQueue.h"
#include "postprocess/TPostProcessIntake.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TDownloadThread;
class TQueueRecorder;

// A download worker's window, on a terminal: the queue is filled before the
// worker runs; the steps and every error report go to stderr, the steps of
// one binary only onto the progress line, which shows the bytes of the
// whole queue; each decoded file's full path goes to out, one per line, as
// soon as it is there, after the folder of its job when it has one.
class TTerminalDownloadSurroundings : public IDownloadSurroundings {
  public:
    TTerminalDownloadSurroundings(TTerminalProgress& terminal, std::FILE* out)
        : terminal_(terminal), out_(out) {}

    // The worker whose WindowClosed the closing calls.
    void SetWorker(TDownloadThread* worker) { worker_ = worker; }
    // The download folder (ends in "/"): a job's folder is printed below it
    // to out as the job's download begins.
    void SetDownloadFolder(std::string folder) { downloadFolder_ = std::move(folder); }
    void Queue(const std::string& group, const std::string& subject, const cNodeInfo& info);
    // A job of several files (a release, an NZB file), in its folder. With
    // postProcess it goes through the intake: its par2 recovery volumes are
    // held back and its files verified as they decode (Intake).
    void QueueJob(cDownloadJob job, bool postProcess = false);
    // What was kept of the jobs queued for post-processing.
    const TPostProcessIntake& Intake() const { return intake_; }
    // When the last file of the job of this folder ended (steady clock):
    // the end of its download, from which its verdict is timed.
    std::optional<std::chrono::steady_clock::time_point>
    LastFileEnded(const std::string& folder) const;
    // The queue is kept on disk by recorder from now on: the jobs it kept
    // come first (through the intake, with the volumes they hold back),
    // those queued so far follow them (and are recorded). With postProcess
    // the kept jobs with a folder become their content after their
    // downloads, and those whose downloads had ended already (the program
    // ended while they were post-processed) are post-processed again.
    void KeepOnDisk(TQueueRecorder& recorder, bool postProcess);
    // After a run that went through the whole queue: the jobs that ended
    // leave it (and the disk), but not those whose post-processing has not
    // ended (PostProcessEnded). Then the recording stops.
    void LeaveDisk(TQueueRecorder& recorder, bool forgetEnded);
    // Once the worker has ended: the jobs with a folder, each as it ended
    // (those still unfinished end now, as stopped when stopped), after the
    // kept jobs whose downloads had ended in an earlier run.
    std::vector<cDownloadJob> EndJobs(bool stopped);
    // The kept jobs whose downloads had ended in an earlier run, to be
    // post-processed in this one.
    std::size_t RestoredEnded() const { return restoredEnded_; }

    // The post-processing of a job moves it on, kept on disk: the stage it
    // is in, the volumes it still holds back after a fetch.
    void SetJobState(uint64_t jobId, eJobState state, int percent);
    void SetHeld(uint64_t jobId, std::vector<cQueuedBinary> held);
    // Its post-processing ended in state: the job leaves the queue (and the
    // disk); stopped, it stays there to be post-processed again.
    void PostProcessEnded(uint64_t jobId, eJobState state);

    size_t QueuedCount() const { return queuedCount_; }
    // Of them, the files queued by themselves (no job folder), and how many
    // of those were decoded whole: they have no job to end done.
    size_t LooseQueued() const { return looseQueued_; }
    size_t LooseDecoded() const { return looseDecoded_; }
    const std::vector<std::string>& DecodedFiles() const { return decoded_; }
    bool ErrorReported() const { return errorReported_; }

    void ShowStatus(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void SetAccountLabel(const std::string&) override {}
    void ShowBinary(const std::string& subject, const std::string& newsgroup,
                    const std::string& dateText, const std::string& sizeText) override;
    void SetProgressMax(int64_t maximum) override;
    void SetProgress(int64_t position) override;
    std::optional<cQueuedBinary> PeekFirstQueued() override;
    void RemoveQueued(uint64_t id) override;
    std::optional<cQueuedBinary> PeekQueued(std::size_t index) override;
    void ShowTransferRate(double megabytesPerSecond, int connections) override;
    void ShowWindow() override {}
    void CloseWindow() override;
    void FileDecoded(const std::string& path) override;
    void BinaryEnded(const cQueuedBinary& row, eJobFileState outcome, const std::string& path,
                     const std::vector<cArticleSourceCount>& sources) override;
    IDecodedBytesObserver* DecodeObserver(const cQueuedBinary& row, bool resumed) override;

  private:
    void EndBinary();
    void ShowPosition();

    TTerminalProgress& terminal_;
    std::FILE* out_;
    TDownloadThread* worker_ = nullptr;
    TDownloadQueue queue_;
    size_t queuedCount_ = 0;
    size_t looseQueued_ = 0;
    size_t looseDecoded_ = 0;
    std::vector<std::string> decoded_;
    std::vector<cDownloadJob> ended_;
    std::size_t restoredEnded_ = 0;
    // The jobs that become their content after their downloads: they stay
    // on disk until that ended.
    std::set<uint64_t> postProcessed_;
    TPostProcessIntake intake_;
    std::map<std::string, std::chrono::steady_clock::time_point> lastEnded_; // by the job's folder
    std::string downloadFolder_;
    uint64_t jobShown_ = 0; // the job whose folder was printed last
    bool errorReported_ = false;
    std::string lastStatus_;
    bool lastStatusPrinted_ = false;

    // Progress over the whole queue: the bytes of the binaries done, plus
    // the position within the current one.
    int64_t queueBytes_ = 0;
    int64_t doneBytes_ = 0;
    int64_t binaryBytes_ = 0;
    bool barStarted_ = false;
    int64_t binaryPosition_ = 0;
    bool binaryActive_ = false;
    // Once the first binary starts, the worker's steps only label the
    // progress line: a log keeps the connection's steps and the errors.
    bool queueStarted_ = false;
    std::string binaryPrefix_;
    std::string rateText_; // " 12.3 MB/s, 4 connections"
    size_t binaryNumber_ = 0;
};
