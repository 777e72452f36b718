#include "download/TDownloadThread.h"

#include "download/StaleWorkFiles.h"
#include "download/TBinaryDecoderChoice.h"
#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/TServerStore.h"
#include "util/DateTime.h"
#include "util/Utils.h"

#include <algorithm>
#include <exception>

namespace {

// The window is told about progress once per this many bytes (and at the
// end of every part), not for every line a body brings.
constexpr int64_t kProgressStep = 64 * 1024;

// The server has no such article (any more): 430 by message-id, 423 by
// number in the current group.
bool IsMissingArticle(const std::string& replyCode) {
    return replyCode == "430" || replyCode == "423";
}

} // namespace

TDownloadThread::TDownloadThread(std::string serverName, const TServerStore& store,
                                 std::string decodeFolder, IDownloadSurroundings& surroundings)
    : serverName_(std::move(serverName)), store_(store), decodeFolder_(std::move(decodeFolder)),
      surroundings_(surroundings) {}

TDownloadThread::~TDownloadThread() {
    Wait();
}

void TDownloadThread::Run() {
    try {
        {
            auto nntp = std::make_unique<TLiteNNTP>();
            nntp->OnBodyProgress = [this](TLiteNNTP&, int64_t progress) { BodyProgress(progress); };
            nntp->OnError = [this](TLiteNNTP&, ErrorTypes type, const std::string& text) {
                if (type == ErrorTypes::etdConnect) {
                    connectError_ = OneLine(text);
                }
            };
            std::lock_guard lock(nntpMutex_);
            nntp->SetCancelled(CancelRequested());
            nntp_ = std::move(nntp);
        }
        if (OnConnectionCreated) {
            OnConnectionCreated(*nntp_);
        }
        StartSession();
    } catch (const std::exception& e) {
        try {
            ShowStatus(e.what(), true);
        } catch (...) {
        }
    } catch (...) {
    }
    try {
        FinishSession();
    } catch (...) {
    }
}

void TDownloadThread::OnCancelRequested() {
    std::lock_guard lock(nntpMutex_);
    if (nntp_) {
        nntp_->SetCancelled(true);
    }
}

void TDownloadThread::WindowClosed() {
    if (!QueueFinished()) {
        RequestCancel();
    }
}

void TDownloadThread::ShowStatus(const std::string& text, bool report) {
    // A server's text may end in its CR LF (or carry one inside).
    const std::string line = OneLine(text);
    surroundings_.ShowStatus(line);
    if (report) {
        surroundings_.ShowErrorReport(line);
    }
}

void TDownloadThread::StartSession() {
    // Work files a killed run left behind would otherwise stay for good; an
    // hour spares those of a download running beside this one.
    RemoveStaleWorkFiles(decodeFolder_, std::chrono::hours(1));
    surroundings_.SetAccountLabel("Using account '" + serverName_ + "'");
    // An unknown server leaves the host empty, so Connect fails and says so.
    ConfigureNNTPFromServer(store_, serverName_, *nntp_);
    ShowStatus("Connecting to '" + nntp_->Server() + "'...", false);
    surroundings_.ShowWindow();
    if (!nntp_->Connect()) {
        if (CancelRequested()) {
            return;
        }
        // A refused certificate is reported in full, with its fingerprint,
        // so the window can ask whether to trust it.
        if (!nntp_->RefusedFingerprint().empty() && !connectError_.empty()) {
            surroundings_.ShowErrorReport(connectError_);
        }
        surroundings_.ShowErrorReport("Could not connect to server '" + serverName_ + "'!");
        ShowStatus("Connection failed!", false);
        return;
    }
    ShowStatus("Connected", false);
    // One binary after another; a loop rather than each step calling the
    // next, so a long queue does not deepen the stack.
    while (ProcessNextItem()) {
    }
}

// Takes the first queued binary and downloads it; false when the session
// is to finish (stop request, empty queue, a failure).
bool TDownloadThread::ProcessNextItem() {
    if (CancelRequested()) {
        return false;
    }
    std::optional<cQueuedBinary> item = surroundings_.PeekFirstQueued();
    if (!item) {
        queueFinished_.store(true);
        ShowStatus("Queue list processed, closing up.", false);
        return false;
    }
    ShowStatus("Proceeding to next queued item.", false);
    currentSubject_ = item->Subject;
    parts_ = item->Info;
    totalSize_ = std::max<int64_t>(item->Info.TotalSize, 0);
    surroundings_.ShowBinary(item->Subject, item->Newsgroup,
                             DateTimeToDisplayText(item->Info.DateTime), FormatSize(totalSize_));
    surroundings_.SetProgress(0);
    progressBase_ = progressPosition_ = progressShown_ = 0;

    if (!parts_.ByMessageId() && item->Newsgroup != currentGroup_) {
        if (!nntp_->SelectGroup(item->Newsgroup)) {
            if (CancelRequested()) {
                return false;
            }
            // The row stays queued; the rest of the queue is given up.
            surroundings_.ShowErrorReport("Could not select group '" + item->Newsgroup +
                                          "'! Aborting.");
            return false;
        }
        currentGroup_ = item->Newsgroup;
    }
    surroundings_.RemoveQueued(item->Id);
    return DownloadAndDecode();
}

// One binary taken from the queue: counted as decoded or failed (a stop is
// neither). false when the session is to finish.
bool TDownloadThread::DownloadAndDecode() {
    const int decodedBefore = decodedCount_.load();
    const bool goOn = FetchAndDecode();
    if (decodedCount_.load() == decodedBefore && !CancelRequested()) {
        ++failedCount_;
    }
    return goOn;
}

bool TDownloadThread::FetchAndDecode() {
    cDecodeSetup setup;
    setup.DecodeFolder = decodeFolder_;
    setup.Subject = currentSubject_;
    setup.Status = [this](const std::string& text, bool report) { ShowStatus(text, report); };
    TBinaryDecoderChoice decoder(std::move(setup));
    surroundings_.SetProgressMax(totalSize_);
    if (!FetchParts(decoder)) {
        return false;
    }
    const cBinaryDecodeResult decoded = decoder.Finish();
    if (decoded.GiveUp) {
        return false;
    }
    if (!decoded.Path.empty()) {
        ++decodedCount_;
    }
    surroundings_.FileDecoded(decoded.Path);
    return true;
}

// Feeds the bodies of all parts, in part order, to the decoder. false when
// the binary is given up: a stop request, a refused part the format cannot
// do without, a time-out, or a failed write (each but the stop reported).
bool TDownloadThread::FetchParts(IBinaryDecoder& decoder) {
    const std::size_t count = parts_.PartCount();
    for (std::size_t k = 1; k <= count; ++k) {
        if (CancelRequested()) {
            return false;
        }
        const bool byId = parts_.ByMessageId();
        const std::string which =
            byId ? std::string(parts_.MessageIds[k - 1])
                 : "msg index #" + std::to_string(parts_.ArticleNumbers[k - 1]);
        ShowStatus("Downloading part " + std::to_string(k) + "/" + std::to_string(count) + "... (" +
                       which + ")",
                   false);
        if (!decoder.BeginPart(k)) {
            ShowStatus(decoder.LastError(), true);
            return false;
        }
        const cPartFetch fetch = FetchPart(k, decoder);
        if (fetch.Cancelled) {
            return false; // the connection was cancelled under the part
        }
        if (fetch.DecoderFailed || (fetch.Fetched && !decoder.EndPart())) {
            ShowStatus(decoder.LastError(), true);
            return false;
        }
        if (!fetch.Fetched && !(fetch.Missing && decoder.PartMissing(k))) {
            ShowStatus("Coult not download part #" + std::to_string(k) + "/" +
                           std::to_string(count) + " (" + fetch.Refusal + ")",
                       true);
            return false;
        }
        if (progressShown_ != progressPosition_) {
            surroundings_.SetProgress(progressPosition_);
            progressShown_ = progressPosition_;
        }
        progressBase_ = progressPosition_;
    }
    return true;
}

// Part k's body into the decoder, by number or by message-id.
TDownloadThread::cPartFetch TDownloadThread::FetchPart(std::size_t k, IBinaryDecoder& decoder) {
    cPartFetch fetch;
    const auto toDecoder = [&decoder, &fetch](std::string_view line) {
        fetch.DecoderFailed = !decoder.Line(line);
        return !fetch.DecoderFailed;
    };
    if (!parts_.ByMessageId()) {
        fetch.Fetched = nntp_->BodyLines(parts_.ArticleNumbers[k - 1], toDecoder, fetch.Cancelled);
    } else if (parts_.MessageIds[k - 1].empty()) {
        // A gap in the NZB file's segment numbers: as good as a part the
        // server does not have.
        fetch.Missing = true;
        fetch.Refusal = "no segment with this number in the NZB file";
        return fetch;
    } else {
        fetch.Fetched =
            nntp_->BodyLinesById(std::string(parts_.MessageIds[k - 1]), toDecoder, fetch.Cancelled);
    }
    fetch.Missing = IsMissingArticle(nntp_->ReplyCode());
    fetch.Refusal = OneLine(nntp_->LastError());
    return fetch;
}

void TDownloadThread::BodyProgress(int64_t progress) {
    progressPosition_ = std::clamp<int64_t>(progressBase_ + progress, 0, totalSize_);
    if (progressPosition_ - progressShown_ >= kProgressStep || progressPosition_ == totalSize_) {
        if (progressPosition_ != progressShown_) {
            surroundings_.SetProgress(progressPosition_);
            progressShown_ = progressPosition_;
        }
    }
}

void TDownloadThread::FinishSession() {
    if (nntp_ && nntp_->Connected()) {
        ShowStatus("Disconnecting...", false);
        nntp_->Disconnect();
        ShowStatus("Disconnected", false);
    }
    {
        std::lock_guard lock(nntpMutex_);
        nntp_.reset();
    }
    surroundings_.CloseWindow();
}
