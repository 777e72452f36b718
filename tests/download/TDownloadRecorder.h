#pragma once

#include "download/IDownloadSurroundings.h"
#include "download/TDownloadQueue.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TDownloadThread;

// Runs a worker on its own thread, as the window does, and waits for its
// end notification.
void RunToEnd(TDownloadThread& worker);

// Stands in for the download window: keeps the queue in a TDownloadQueue and writes
// down everything the worker tells it, in order, as short texts:
//   "account:Using account 'x'", "status:Connected", "report:...",
//   "binary:subject|group|date|size", "max:1234", "remove:subject", "show",
//   "close", "decoded:/path".
// Progress positions are kept apart, since their number depends on how the
// server cuts its replies.
class TDownloadRecorder : public IDownloadSurroundings {
  public:
    // The worker whose WindowClosed the close handler calls.
    void SetWorker(TDownloadThread* worker) { worker_ = worker; }
    void Queue(const std::string& group, const std::string& subject, cNodeInfo info);
    // A job of several files; returns its Id.
    uint64_t QueueJob(cDownloadJob job);
    // The jobs with a folder that ended, as they ended, in that order.
    std::vector<cDownloadJob> EndedJobs() const;
    TDownloadQueue& Queue() { return queue_; }
    // Runs action (on the worker's thread) right after the status text is
    // shown for the first time: the user acting at that moment.
    void WhenStatus(const std::string& text, std::function<void()> action);

    std::vector<std::string> Events() const;
    std::vector<std::string> EventsStartingWith(const std::string& prefix) const;
    std::vector<int64_t> Progress() const;
    std::size_t QueueLength() const;
    // Every speed shown: MB/s and connections.
    std::vector<std::pair<double, int>> Rates() const;

    void ShowStatus(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void SetAccountLabel(const std::string& text) override;
    void ShowBinary(const std::string& subject, const std::string& newsgroup,
                    const std::string& dateText, const std::string& sizeText) override;
    void SetProgressMax(int64_t maximum) override;
    void SetProgress(int64_t position) override;
    std::optional<cQueuedBinary> PeekFirstQueued() override;
    void RemoveQueued(uint64_t id) override;
    std::optional<cQueuedBinary> PeekQueued(std::size_t index) override;
    void ShowTransferRate(double megabytesPerSecond, int connections) override;
    void ShowWindow() override;
    void CloseWindow() override;
    void FileDecoded(const std::string& path) override;
    void BinaryEnded(const cQueuedBinary& row, eJobFileState outcome, const std::string& path,
                     const std::vector<cArticleSourceCount>& sources) override;

  private:
    void Add(std::string event);

    mutable std::mutex mutex_;
    TDownloadThread* worker_ = nullptr;
    TDownloadQueue queue_;
    std::vector<std::pair<double, int>> rates_;
    std::vector<std::string> events_;
    std::vector<cDownloadJob> ended_;
    std::vector<int64_t> progress_;
    std::map<std::string, std::function<void()>> statusActions_;
};
