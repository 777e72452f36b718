#include "TTerminalDownloadSurroundings.h"

#include "download/TDownloadThread.h"
#include "nntp/TLiteNNTP.h"

#include <algorithm>

void TTerminalDownloadSurroundings::Queue(const std::string& group, const std::string& subject,
                                          const cNodeInfo& info) {
    queue_.push_back(cQueuedBinary{nextId_++, group, subject, info});
    queueBytes_ += std::max<int64_t>(info.TotalSize, 0);
    ++queuedCount_;
}

void TTerminalDownloadSurroundings::WatchConnection(TLiteNNTP& nntp) {
    nntp.OnAfterBody = [this](TLiteNNTP&) {
        ++partsDone_;
        ShowPosition();
    };
}

void TTerminalDownloadSurroundings::ShowStatus(const std::string& text) {
    lastStatus_ = text;
    lastStatusPrinted_ = !queueStarted_;
    if (queueStarted_) {
        terminal_.Transient(binaryActive_ ? binaryPrefix_ + text : text);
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
    // The binary shown is still the first queued: the worker removes it
    // from the queue only once its group is selected.
    partsDone_ = 0;
    binaryParts_ = queue_.empty() ? 0 : queue_.front().Info.PartCount();
    binaryPrefix_ = "[" + std::to_string(binaryNumber_) + "/" + std::to_string(queuedCount_) + "] ";
    terminal_.Transient(binaryPrefix_ + subject);
}

void TTerminalDownloadSurroundings::SetProgressMax(int64_t maximum) {
    binaryBytes_ = std::max<int64_t>(maximum, 0);
    binaryPosition_ = 0;
    if (!barStarted_) {
        barStarted_ = true;
        terminal_.Begin(queueBytes_);
    }
    terminal_.Advance(doneBytes_);
}

void TTerminalDownloadSurroundings::SetProgress(int64_t position) {
    binaryPosition_ = std::clamp<int64_t>(position, 0, binaryBytes_);
    ShowPosition();
}

void TTerminalDownloadSurroundings::ShowPosition() {
    if (!barStarted_) {
        return;
    }
    int64_t position = binaryPosition_;
    if (binaryParts_ > 0) {
        const int64_t partsPosition =
            static_cast<int64_t>(static_cast<double>(binaryBytes_) *
                                 static_cast<double>(std::min(partsDone_, binaryParts_)) /
                                 static_cast<double>(binaryParts_));
        position = std::max(position, partsPosition);
    }
    terminal_.Advance(doneBytes_ + position);
}

std::optional<cQueuedBinary> TTerminalDownloadSurroundings::PeekFirstQueued() {
    if (queue_.empty()) {
        return std::nullopt;
    }
    return queue_.front();
}

void TTerminalDownloadSurroundings::RemoveQueued(uint64_t id) {
    std::erase_if(queue_, [id](const cQueuedBinary& item) { return item.Id == id; });
}

void TTerminalDownloadSurroundings::CloseWindow() {
    terminal_.End();
    barStarted_ = false;
    if (worker_) {
        worker_->WindowClosed();
    }
}

void TTerminalDownloadSurroundings::FileDecoded(const std::string& path) {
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
    doneBytes_ += binaryBytes_;
    binaryBytes_ = 0;
    binaryPosition_ = 0;
    binaryParts_ = 0;
    if (barStarted_) {
        terminal_.Advance(doneBytes_);
    }
}
