/*
 * Stands between the download worker and the terminal: it supplies the worker with queued binaries
 * and turns its callbacks into status lines, a progress bar and printed paths. Work enters through
 * Queue, QueueJob or KeepOnDisk; BinaryEnded gathers jobs as their last file ends, EndJobs hands
 * them over, and PostProcessEnded takes finished ones off the queue. The bar covers the whole
 * queue: queueBytes_ is its total, doneBytes_ the binaries already over and binaryPosition_ the
 * place in the current one.
 */
#include "TTerminalDownloadSurroundings.h"

#include "download/TDownloadThread.h"
#include "download/TQueueRecorder.h"

#include <algorithm>
#include <cstdio>

void TTerminalDownloadSurroundings::Queue(const std::string& group, const std::string& subject,
                                          const cNodeInfo& info) {
    cQueuedBinary row;
    row.Newsgroup = group;
    row.Subject = subject;
    row.Info = info;
    queue_.Append({row});
    // A negative size counts as 0, so it cannot shrink the bar's total.
    queueBytes_ += std::max<int64_t>(info.TotalSize, 0);
    ++queuedCount_;
    ++looseQueued_;
}

void TTerminalDownloadSurroundings::QueueJob(cDownloadJob job, bool postProcess) {
    // Without a folder there is nowhere to post-process, whatever the caller asked. The intake and
    // the counting loop both read job, so they must come before it is moved into the queue, and
    // its id is known only after that.
    postProcess = postProcess && job.HasFolder();
    if (postProcess) {
        intake_.Take(job);
    }
    for (const cJobFile& file : job.Files) {
        queueBytes_ += std::max<int64_t>(file.Binary.Info.TotalSize, 0);
        ++queuedCount_;
        looseQueued_ += job.HasFolder() ? 0 : 1;
    }
    const uint64_t id = queue_.AppendJob(std::move(job));
    if (postProcess) {
        postProcessed_.insert(id);
    }
}

void TTerminalDownloadSurroundings::KeepOnDisk(TQueueRecorder& recorder, bool postProcess) {
    // Jobs queued in this run are set aside while the kept ones are restored, then appended behind
    // them, so older work downloads first.
    std::vector<cDownloadJob> fresh = queue_.TakeQueuedJobs();
    recorder.Restore(queue_);
    for (const cDownloadJob& job : queue_.Jobs()) {
        // With their recovery volumes still held, for a repair after them.
        intake_.Resume(job);
        if (!postProcess || !job.HasFolder()) {
            continue;
        }
        postProcessed_.insert(job.Id);
        // Cut off while it became its content: it does so again, its
        // files read back (no verifier saw them decode in this run).
        if (job.DownloadsEnded() && job.State != eJobState::Stopped) {
            ended_.push_back(job);
            ++restoredEnded_;
        }
    }
    // Runs before the fresh jobs return, because Queue and QueueJob counted those already. With 2
    // fresh files and 3 restored ones, queuedCount_ goes from 2 to 5; a later snapshot would make
    // it 7.
    for (const cQueuedBinary& row : queue_.Snapshot()) {
        queueBytes_ += std::max<int64_t>(row.Info.TotalSize, 0);
        ++queuedCount_;
        looseQueued_ += row.Folder.empty() ? 1 : 0;
    }
    for (cDownloadJob& job : fresh) {
        // Appending gives the job a new id, so its post-processing mark has to move from the old
        // id to the new one.
        const bool kept = postProcessed_.erase(job.Id) > 0;
        const uint64_t id = queue_.AppendJob(std::move(job)); // a new Id
        if (kept) {
            postProcessed_.insert(id);
        }
    }
}

void TTerminalDownloadSurroundings::LeaveDisk(TQueueRecorder& recorder, bool forgetEnded) {
    for (const cDownloadJob& job : queue_.Jobs()) {
        // Jobs still marked for post-processing stay even when ended, because PostProcessEnded
        // decides when they go. Removal comes before Detach, while the recorder is still attached
        // to the queue.
        if (forgetEnded && job.Ended() && !postProcessed_.contains(job.Id)) {
            queue_.Remove(job.Id);
        }
    }
    recorder.Detach(queue_);
}

void TTerminalDownloadSurroundings::SetJobState(uint64_t jobId, eJobState state, int percent) {
    queue_.SetJobState(jobId, state, percent, std::string());
}

void TTerminalDownloadSurroundings::SetHeld(uint64_t jobId, std::vector<cQueuedBinary> held) {
    queue_.SetHeld(jobId, std::move(held));
}

void TTerminalDownloadSurroundings::PostProcessEnded(uint64_t jobId, eJobState state) {
    // A stopped job keeps both its place in the queue and its mark, so LeaveDisk does not drop it.
    if (state == eJobState::Stopped) {
        return;
    }
    postProcessed_.erase(jobId);
    queue_.Remove(jobId);
}

std::optional<std::chrono::steady_clock::time_point>
TTerminalDownloadSurroundings::LastFileEnded(const std::string& folder) const {
    const auto it = lastEnded_.find(folder);
    // Empty when no file of that folder has ended in this run.
    return it != lastEnded_.end() ? std::optional(it->second) : std::nullopt;
}

IDecodedBytesObserver* TTerminalDownloadSurroundings::DecodeObserver(const cQueuedBinary& row,
                                                                     bool resumed) {
    return intake_.ObserverFor(row, resumed);
}

void TTerminalDownloadSurroundings::BinaryEnded(const cQueuedBinary& row, eJobFileState outcome,
                                                const std::string& path,
                                                const std::vector<cArticleSourceCount>& sources) {
    if (!row.Folder.empty()) {
        lastEnded_[row.Folder] = std::chrono::steady_clock::now();
    } else if (outcome == eJobFileState::Decoded && !path.empty()) {
        ++looseDecoded_;
    }
    intake_.BinaryEnded(row, path);
    // Yields a job only when this file was the last one it waited for; the intake has heard of the
    // file by then.
    if (std::optional<cDownloadJob> job = queue_.EndFile(row.Id, outcome, path, sources)) {
        ended_.push_back(std::move(*job));
    }
}

std::vector<cDownloadJob> TTerminalDownloadSurroundings::EndJobs(bool stopped) {
    for (cDownloadJob& job : queue_.EndSession(stopped)) {
        ended_.push_back(std::move(job));
    }
    // Returns a copy of everything gathered so far, including jobs KeepOnDisk restored as already
    // downloaded.
    return ended_;
}

void TTerminalDownloadSurroundings::ShowStatus(const std::string& text) {
    lastStatus_ = text;
    // Before the first binary a status is a lasting line; afterwards it only replaces the progress
    // text. ShowErrorReport needs to know which, since a transient text will vanish and its error
    // must still be printed.
    lastStatusPrinted_ = !queueStarted_;
    if (queueStarted_) {
        terminal_.Transient(binaryActive_ ? binaryPrefix_ + text + rateText_ : text);
    } else {
        terminal_.Line(text);
    }
}

void TTerminalDownloadSurroundings::ShowErrorReport(const std::string& text) {
    errorReported_ = true;
    // The worker shows most errors as a status and reports them right
    // after: one line is enough.
    if (!lastStatusPrinted_ || text != lastStatus_) {
        terminal_.Line(text);
    }
    // Covers one report only: the same error reported again without a new status is printed.
    lastStatusPrinted_ = false;
}

void TTerminalDownloadSurroundings::ShowBinary(const std::string& subject, const std::string&,
                                               const std::string&, const std::string&) {
    if (binaryActive_) {
        EndBinary(); // the last one ended without a decoded file
    }
    ++binaryNumber_;
    binaryActive_ = true;
    queueStarted_ = true;
    binaryPrefix_ = "[" + std::to_string(binaryNumber_) + "/" + std::to_string(queuedCount_) + "] ";
    terminal_.Transient(binaryPrefix_ + subject);
}

void TTerminalDownloadSurroundings::SetProgressMax(int64_t maximum) {
    binaryBytes_ = std::max<int64_t>(maximum, 0);
    binaryPosition_ = 0;
    // Begun once for the whole queue; later binaries only move the bar on.
    if (!barStarted_) {
        barStarted_ = true;
        terminal_.Begin(queueBytes_);
    }
    terminal_.Advance(doneBytes_);
}

void TTerminalDownloadSurroundings::SetProgress(int64_t position) {
    // The upper bound is never negative, because SetProgressMax raises it to at least 0; clamp
    // requires that.
    binaryPosition_ = std::clamp<int64_t>(position, 0, binaryBytes_);
    ShowPosition();
}

void TTerminalDownloadSurroundings::ShowPosition() {
    if (!barStarted_) {
        return;
    }
    // Advance takes a position, not a step: with 100 bytes done and 40 of the current binary, it
    // gets 140.
    terminal_.Advance(doneBytes_ + binaryPosition_);
}

std::optional<cQueuedBinary> TTerminalDownloadSurroundings::PeekFirstQueued() {
    return queue_.PeekFirst();
}

void TTerminalDownloadSurroundings::RemoveQueued(uint64_t id) {
    std::optional<cQueuedBinary> row;
    // The row is copied before Start takes it off the waiting list, since its folder is needed
    // afterwards.
    for (const cQueuedBinary& waiting : queue_.Snapshot()) {
        if (waiting.Id == id) {
            row = waiting;
        }
    }
    if (!queue_.Start(id) || !row || row->Folder.empty() || row->JobId == jobShown_) {
        return;
    }
    // Remembered so that the folder is printed once as the job begins, not again for its following
    // files.
    jobShown_ = row->JobId;
    terminal_.Output(out_, downloadFolder_ + row->Folder + "/");
}

std::optional<cQueuedBinary> TTerminalDownloadSurroundings::PeekQueued(std::size_t index) {
    const std::vector<cQueuedBinary> rows = queue_.Snapshot();
    if (index >= rows.size()) {
        return std::nullopt;
    }
    return rows[index];
}

// Shown with the next step of the binary in progress.
void TTerminalDownloadSurroundings::ShowTransferRate(double megabytesPerSecond, int connections) {
    char text[64];
    std::snprintf(text, sizeof text, " (%.1f MB/s, %d connection%s)", megabytesPerSecond,
                  connections, connections == 1 ? "" : "s");
    rateText_ = text;
}

void TTerminalDownloadSurroundings::CloseWindow() {
    terminal_.End();
    // Lets the next SetProgressMax begin a new bar if another run follows.
    barStarted_ = false;
    if (worker_) {
        worker_->WindowClosed();
    }
}

void TTerminalDownloadSurroundings::FileDecoded(const std::string& path) {
    // Comes before the path check, so a binary that produced no file still closes its share of the
    // bar.
    EndBinary();
    if (path.empty()) {
        return;
    }
    decoded_.push_back(path);
    // Flushed at once: a script reading the paths may start on a file while
    // the next one downloads.
    terminal_.Output(out_, path);
}

void TTerminalDownloadSurroundings::EndBinary() {
    binaryActive_ = false;
    // Adds the full size even if the binary broke off early, so the bar can still reach its total.
    // Zeroing binaryBytes_ next makes a repeated call add nothing.
    doneBytes_ += binaryBytes_;
    binaryBytes_ = 0;
    binaryPosition_ = 0;
    rateText_.clear();
    if (barStarted_) {
        terminal_.Advance(doneBytes_);
    }
}
