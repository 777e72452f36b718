#include "download/TDownloadThread.h"

#include "download/DownloadFolder.h"
#include "download/StaleWorkFiles.h"
#include "download/UUDecode2.h"
#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/TServerStore.h"
#include "util/DateTime.h"
#include "util/Utils.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

namespace {

// The window is told about progress once per this many bytes (and at the
// end of every part), not for every line a body brings.
constexpr int64_t kProgressStep = 64 * 1024;
constexpr std::size_t kScratchBufferSize = 256 * 1024;

// 'x', with every single quote inside doubled: it's -> 'it''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

std::string FileNameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The scratch file of one binary. Closed and deleted when the binary is
// done with, whichever way that happens.
class TScratchFile {
  public:
    TScratchFile() = default;
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    ~TScratchFile() { Delete(); }

    // Two workers may pick the same free name at once; creating it
    // exclusively makes the loser pick again.
    bool Create(const std::string& folder, std::string& error) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::optional<std::string> name =
                GetUniqueFileName(folder, kScratchFilePrefix, kScratchFileExtension);
            if (!name) {
                error = "Unable to create a scratch file in " + folder;
                return false;
            }
            file_ = std::fopen(name->c_str(), "w+bx");
            if (file_) {
                path_ = *name;
                std::setvbuf(file_, nullptr, _IOFBF, kScratchBufferSize);
                return true;
            }
            if (errno != EEXIST) {
                error = "Unable to create " + *name + ": " + std::generic_category().message(errno);
                return false;
            }
        }
        error = "Unable to create a scratch file in " + folder;
        return false;
    }

    const std::string& Path() const { return path_; }
    std::FILE*& Stream() { return file_; }

    // false when data still buffered could not be written.
    bool Close() {
        if (!file_) {
            return true;
        }
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

    void Delete() {
        Close();
        if (!path_.empty()) {
            std::remove(path_.c_str());
            path_.clear();
        }
    }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

} // namespace

TDownloadThread::TDownloadThread(std::string serverName, const TServerStore& store,
                                 std::string decodeFolder, IDownloadSurroundings& surroundings)
    : serverName_(std::move(serverName)), store_(store), decodeFolder_(std::move(decodeFolder)),
      surroundings_(surroundings) {}

TDownloadThread::~TDownloadThread() {
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void TDownloadThread::Start(std::function<void()> onEnded) {
    thread_ = std::thread([this, onEnded = std::move(onEnded)] {
        Run();
        if (onEnded) {
            try {
                onEnded();
            } catch (...) {
                // Nothing to tell anyone any more.
            }
        }
    });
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

void TDownloadThread::RequestCancel() {
    cancelRequested_.store(true);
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
    parts_ = item->Info.ArticleNumbers;
    totalSize_ = std::max<int64_t>(item->Info.TotalSize, 0);
    surroundings_.ShowBinary(item->Subject, item->Newsgroup,
                             DateTimeToDisplayText(item->Info.DateTime), FormatSize(totalSize_));
    surroundings_.SetProgress(0);
    progressBase_ = progressPosition_ = progressShown_ = 0;

    if (item->Newsgroup != currentGroup_) {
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
    TScratchFile scratch;
    std::string error;
    if (!scratch.Create(decodeFolder_, error)) {
        ShowStatus(error, true);
        return false;
    }
    surroundings_.SetProgressMax(totalSize_);
    if (!FetchParts(scratch.Stream(), scratch.Path())) {
        return false;
    }
    if (!scratch.Close()) {
        ShowStatus("Unable to write to " + scratch.Path(), true);
        return false;
    }
    ShowStatus("Decoding file... (" + FileNameOf(scratch.Path()) + ")", false);
    const cUUDecodeResult decoded = UUDecode2(scratch.Path());
    // The scratch file is gone by the time the user reads a report: the
    // binary is named by its subject.
    if (decoded.Failed()) {
        ShowStatus("While decoding " + Quoted(currentSubject_) + ": " + decoded.Error, true);
    }
    scratch.Delete();
    if (!decoded.Path.empty()) {
        ++decodedCount_;
        ShowStatus("File decoded.", false);
    } else if (!decoded.Failed()) {
        // A failure has said what went wrong; this is only for a text that
        // holds no attachment at all.
        ShowStatus(Quoted(currentSubject_) +
                       " does not contain an attachment or a valid UUE binary!",
                   true);
    }
    surroundings_.FileDecoded(decoded.Path);
    return true;
}

// Appends the bodies of all parts, in part order and separated by CR LF, to
// the scratch file. false when the binary is given up: a stop request, a
// refused part, a time-out, or a failed write (each but the stop reported).
bool TDownloadThread::FetchParts(std::FILE*& scratch, const std::string& scratchPath) {
    const std::size_t count = parts_.size();
    for (std::size_t k = 1; k <= count; ++k) {
        if (CancelRequested()) {
            return false;
        }
        const int64_t article = parts_[k - 1];
        ShowStatus("Downloading part " + std::to_string(k) + "/" + std::to_string(count) +
                       "... (msg index #" + std::to_string(article) + ")",
                   false);
        const bool fetched = nntp_->Body(article, scratch);
        if (!scratch) {
            return false; // the connection was cancelled under the part
        }
        if (std::ferror(scratch) || (fetched && k < count && std::fputs("\r\n", scratch) == EOF)) {
            ShowStatus("Unable to write to " + scratchPath, true);
            return false;
        }
        if (!fetched) {
            ShowStatus("Coult not download part #" + std::to_string(k) + "/" +
                           std::to_string(count) + " (" + OneLine(nntp_->LastError()) + ")",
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
