/*
 * Turns the calls a download worker makes into lists that a test can read during or after a run.
 * The worker calls in on its own thread, so one mutex guards the lists and the pending status
 * actions, and the getters return copies. The queue is used without that mutex. Rows enter through
 * Queue or QueueJob, the worker peeks at and removes them, and BinaryEnded collects each job that
 * the queue hands back.
 */
#include "TDownloadRecorder.h"

#include "download/TDownloadThread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

void RunToEnd(TDownloadThread& worker) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    worker.Start([&] {
        std::lock_guard lock(mutex);
        done = true;
        // Notified under the lock, so that RunToEnd cannot return and destroy the condition
        // variable while this call still uses it.
        ended.notify_one();
    });
    std::unique_lock lock(mutex);
    // The flag covers a worker that ends before the wait begins, and spurious wakeups.
    ended.wait(lock, [&] { return done; });
}

void TDownloadRecorder::Queue(const std::string& group, const std::string& subject,
                              cNodeInfo info) {
    cQueuedBinary row;
    row.Newsgroup = group;
    row.Subject = subject;
    row.Info = std::move(info);
    queue_.Append({row});
}

uint64_t TDownloadRecorder::QueueJob(cDownloadJob job) {
    return queue_.AppendJob(std::move(job));
}

std::vector<cDownloadJob> TDownloadRecorder::EndedJobs() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void TDownloadRecorder::WhenStatus(const std::string& text, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    // One action per text: a second call before the status is shown replaces the first.
    statusActions_[text] = std::move(action);
}

std::vector<std::string> TDownloadRecorder::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> TDownloadRecorder::EventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> matching;
    // Events() locks and copies, so mutex_ must not be held here. With the prefix "status:",
    // "status:Connected" gives "Connected".
    for (const std::string& e : Events()) {
        if (e.rfind(prefix, 0) == 0) {
            matching.push_back(e.substr(prefix.size()));
        }
    }
    return matching;
}

std::vector<int64_t> TDownloadRecorder::Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::size_t TDownloadRecorder::QueueLength() const {
    return queue_.Count();
}

void TDownloadRecorder::Add(std::string event) {
    // Callers must not hold mutex_, which is not recursive.
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void TDownloadRecorder::ShowStatus(const std::string& text) {
    Add("status:" + text);
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        auto it = statusActions_.find(text);
        if (it != statusActions_.end()) {
            // Taken out and erased under the lock but run after it is released, so the action runs
            // once and may itself call Events() or WhenStatus().
            action = std::move(it->second);
            statusActions_.erase(it);
        }
    }
    if (action) {
        action();
    }
}

void TDownloadRecorder::ShowErrorReport(const std::string& text) {
    Add("report:" + text);
}
void TDownloadRecorder::SetAccountLabel(const std::string& text) {
    Add("account:" + text);
}

void TDownloadRecorder::ShowBinary(const std::string& subject, const std::string& newsgroup,
                                   const std::string& dateText, const std::string& sizeText) {
    Add("binary:" + subject + "|" + newsgroup + "|" + dateText + "|" + sizeText);
}

void TDownloadRecorder::SetProgressMax(int64_t maximum) {
    Add("max:" + std::to_string(maximum));
}

void TDownloadRecorder::SetProgress(int64_t position) {
    std::lock_guard lock(mutex_);
    progress_.push_back(position);
}

std::optional<cQueuedBinary> TDownloadRecorder::PeekFirstQueued() {
    return queue_.PeekFirst();
}

std::optional<cQueuedBinary> TDownloadRecorder::PeekQueued(std::size_t index) {
    const std::vector<cQueuedBinary> rows = queue_.Snapshot();
    if (index >= rows.size()) {
        return std::nullopt;
    }
    return rows[index];
}

void TDownloadRecorder::RemoveQueued(uint64_t id) {
    for (const cQueuedBinary& row : queue_.Snapshot()) {
        // An unknown id, or one that Start turns down, leaves no event.
        if (row.Id == id && queue_.Start(id)) {
            Add("remove:" + row.Subject);
        }
    }
}

void TDownloadRecorder::ShowTransferRate(double megabytesPerSecond, int connections) {
    std::lock_guard lock(mutex_);
    rates_.emplace_back(megabytesPerSecond, connections);
}

std::vector<std::pair<double, int>> TDownloadRecorder::Rates() const {
    std::lock_guard lock(mutex_);
    return rates_;
}

void TDownloadRecorder::ShowWindow() {
    Add("show");
}

void TDownloadRecorder::CloseWindow() {
    Add("close");
    if (worker_) {
        // Called with mutex_ free, since Add has released it, so the worker may report back from
        // here.
        worker_->WindowClosed();
    }
}

void TDownloadRecorder::FileDecoded(const std::string& path) {
    Add("decoded:" + path);
}

void TDownloadRecorder::BinaryEnded(const cQueuedBinary& row, eJobFileState outcome,
                                    const std::string& path,
                                    const std::vector<cArticleSourceCount>& sources) {
    // EndFile yields a job only at times; otherwise nothing is noted. The lock covers just the
    // append.
    if (std::optional<cDownloadJob> job = queue_.EndFile(row.Id, outcome, path, sources)) {
        std::lock_guard lock(mutex_);
        ended_.push_back(std::move(*job));
    }
}
