#include "download/TDownloadThread.h"

#include "download/ArticleSourcesText.h"
#include "download/DownloadFolder.h"
#include "download/IPartJournal.h"
#include "download/StaleWorkFiles.h"
#include "download/TArticleDispenser.h"
#include "download/TBinaryDecoderChoice.h"
#include "download/TConnectionReports.h"
#include "download/TDownloadConnection.h"
#include "download/TSlowConnectionWatch.h"
#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/TServerStore.h"
#include "store/cServerSettings.h"
#include "util/DateTime.h"
#include "util/Utils.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window is told about progress once per this many bytes (and at the
// end of every part), not for every line a body brings.
constexpr int64_t kProgressStep = 64 * 1024;
// Bodies on their way from the connections, and bodies waiting for their
// turn at the decoder (cDownloadLimits::HeldBytes; beyond that they wait in
// part files): together they bound the memory of a run whatever its
// connection count.
constexpr std::size_t kReportedBytesLimit = 32 * 1024 * 1024;
// Rows started ahead of their turn hold at most about this much between
// them, half of what parts may take in memory before they go to files.
constexpr int64_t kLookaheadBytesLimit = cDownloadLimits::kHeldBytes / 2;
// How long the worker waits for a report before it looks at the stop flag,
// the progress and the speed again.
constexpr auto kReportWait = std::chrono::milliseconds(50);
// How often the connections are looked at for one that holds the queue up:
// often enough next to the thresholds (seconds), rarely enough to cost the
// worker nothing.
constexpr auto kWatchEvery = std::chrono::milliseconds(20);

} // namespace

// A binary the connections work on: its row, its articles and what came of
// them.
struct TDownloadThread::cActiveBinary {
    cQueuedBinary Row;
    std::shared_ptr<cBinaryWork> Work;
    std::unique_ptr<TPartCollector> Parts;
    bool GroupFailed = false;
    cResumePoint Resume; // the parts an earlier run wrote, when it goes on with them
};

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
    ending_.store(true);
    std::lock_guard lock(nntpMutex_);
    if (nntp_) {
        nntp_->SetCancelled(true);
    }
    for (const auto& connection : connections_) {
        connection->Cancel();
    }
    if (fill_) {
        fill_->Cancel();
    }
    if (articles_) {
        articles_->Close();
    }
    if (reports_) {
        reports_->Wake();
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
    std::set<std::string> kept;
    for (const std::string& path : keptWorkFiles_) {
        kept.insert(path.rfind(decodeFolder_, 0) == 0 ? path.substr(decodeFolder_.size()) : path);
    }
    RemoveStaleWorkFiles(decodeFolder_, std::chrono::hours(1), kept);
    surroundings_.SetAccountLabel("Using account '" + serverName_ + "'");
    // An unknown server leaves the host empty, so Connect fails and says so.
    ConfigureNNTPFromServer(store_, serverName_, *nntp_);
    ShowStatus("Connecting to '" + nntp_->Server() + "'...", false);
    surroundings_.ShowWindow();
    const cServerSettings own = store_.ReadServerSettings(serverName_);
    if (own.FillOnly) {
        surroundings_.ShowErrorReport("Server '" + serverName_ +
                                      "' is only for missing articles: it serves no download "
                                      "of its own.");
        ShowStatus("Connection failed!", false);
        return;
    }
    // Its connections are shared with the downloads it fills for.
    const int wanted = ConnectionCount();
    ownSlots_ = store_.ConnectionSlots().Acquire(
        serverName_, std::max(cServerSettings::ClampConnections(own.Connections), wanted), wanted);
    if (ownSlots_ == 0) {
        surroundings_.ShowErrorReport("Every connection of server '" + serverName_ +
                                      "' is in use by other downloads!");
        ShowStatus("Connection failed!", false);
        return;
    }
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
    std::unique_ptr<TLiteNNTP> first;
    {
        std::lock_guard lock(nntpMutex_);
        first = std::move(nntp_);
    }
    // From here on it reports on a thread of its own.
    first->OnError = nullptr;
    StartConnections(std::move(first));
    // One binary after another; a loop rather than each step calling the
    // next, so a long queue does not deepen the stack.
    while (ProcessNextItem()) {
    }
}

int TDownloadThread::ConnectionCount() const {
    const int32_t wanted = connectionsWanted_ > 0
                               ? connectionsWanted_
                               : store_.ReadServerSettings(serverName_).Connections;
    return cServerSettings::ClampConnections(wanted);
}

// The first connection is open already; the others open on their own
// threads, so a server that refuses some costs the run nothing.
void TDownloadThread::StartConnections(std::unique_ptr<TLiteNNTP> first) {
    budget_.Limit = std::max<int64_t>(limits_.HeldBytes, 0);
    {
        std::lock_guard lock(nntpMutex_);
        articles_ = std::make_unique<TArticleDispenser>();
        reports_ = std::make_unique<TConnectionReports>(kReportedBytesLimit);
    }
    shared_ = std::make_unique<cConnectionShared>(
        cConnectionShared{*articles_, *reports_, ending_,
                          [this](TLiteNNTP& nntp) {
                              std::lock_guard lock(configureMutex_);
                              ConfigureNNTPFromServer(store_, serverName_, nntp);
                          },
                          std::clamp(depth_, 1, kMaxPipelineDepth), !depthFixed_, kMaxPipelineDepth,
                          bytesReceived_, connectionsInUse_, limits_});
    shared_->RateLimit = rateLimit_;
    slowWatch_ = std::make_unique<TSlowConnectionWatch>(limits_.SlowPeriod, limits_.SlowShare);
    StartFill();
    const int count = std::max(ownSlots_, 1);
    std::vector<std::unique_ptr<TLiteNNTP>> clients;
    clients.push_back(std::move(first));
    for (int i = 1; i < count; ++i) {
        auto nntp = std::make_unique<TLiteNNTP>();
        nntp->SetTimeOut(clients.front()->TimeOut());
        if (OnConnectionCreated) {
            OnConnectionCreated(*nntp);
        }
        clients.push_back(std::move(nntp));
    }
    {
        std::lock_guard lock(nntpMutex_);
        for (auto& nntp : clients) {
            nntp->SetCancelled(CancelRequested());
            connections_.push_back(
                std::make_unique<TDownloadConnection>(*shared_, std::move(nntp)));
        }
    }
    peakConnections_.store(std::max(peakConnections_.load(), connectionsInUse_.load()));
    for (const auto& connection : connections_) {
        connectionThreads_.emplace_back([c = connection.get()] { c->Run(); });
    }
    liveConnections_ = count;
    rateShownAt_ = std::chrono::steady_clock::now();
}

void TDownloadThread::StartFill() {
    std::lock_guard lock(nntpMutex_);
    fill_ = std::make_unique<TFillRouter>(
        TFillRouter::cSetup{store_, serverName_, *reports_, ending_, bytesReceived_, limits_,
                            configureMutex_, std::clamp(depth_, 1, kMaxPipelineDepth),
                            [this](const std::string& text) {
                                {
                                    std::lock_guard noted(noticesMutex_);
                                    notices_.push_back(text);
                                }
                                ShowStatus(text, false);
                            },
                            OnFillConnectionCreated, rateLimit_});
    if (!fill_->Any()) {
        fill_.reset();
    }
}

// Once fill servers gave articles, the account line says how many, e.g.
// "Using account 'main'; main: 986 articles, from fill: 14 articles (b: 14)".
void TDownloadThread::ShowSources() {
    if (!fill_) {
        return;
    }
    const std::vector<cArticleSourceCount> sources = fill_->Sources(ownArticles_);
    if (sources.size() < 2) {
        return;
    }
    surroundings_.SetAccountLabel("Using account '" + serverName_ + "'; " +
                                  ArticleSourcesText(sources));
}

void TDownloadThread::DropBinary(uint64_t seq) {
    articles_->Drop(seq);
    if (fill_) {
        fill_->Drop(seq);
    }
}

std::vector<cArticleSourceCount> TDownloadThread::ArticleSources() const {
    return sources_;
}

std::vector<std::string> TDownloadThread::FillNotices() const {
    std::lock_guard lock(noticesMutex_);
    return notices_;
}

void TDownloadThread::StopConnections() {
    ending_.store(true);
    if (articles_) {
        articles_->Close();
    }
    if (fill_) {
        fill_->Cancel();
    }
    {
        std::lock_guard lock(nntpMutex_);
        for (const auto& connection : connections_) {
            connection->Cancel();
        }
    }
    if (reports_) {
        reports_->Wake();
    }
    for (std::thread& thread : connectionThreads_) {
        thread.join();
    }
    connectionThreads_.clear();
    if (fill_) {
        fill_->Stop();
        sources_ = fill_->Sources(ownArticles_);
    } else {
        sources_ = {{serverName_, ownArticles_, false}};
    }
    if (ownSlots_ > 0) {
        store_.ConnectionSlots().Release(serverName_, ownSlots_);
        ownSlots_ = 0;
    }
    // What the connections still reported belongs to nothing any more.
    if (current_) {
        KeepWaitingParts(*current_);
    }
    for (const std::unique_ptr<cActiveBinary>& binary : lookahead_) {
        KeepWaitingParts(*binary);
    }
    current_.reset();
    lookahead_.clear();
    std::lock_guard lock(nntpMutex_);
    connections_.clear();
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
    totalSize_ = std::max<int64_t>(item->Info.TotalSize, 0);
    surroundings_.ShowBinary(item->Subject, item->Newsgroup,
                             DateTimeToDisplayText(item->Info.DateTime), FormatSize(totalSize_));
    surroundings_.SetProgress(0);
    progressShown_ = 0;

    // The connections may have started on it already; the user may also
    // have moved or deleted that row meanwhile.
    if (!lookahead_.empty() && lookahead_.front()->Row.Id == item->Id) {
        current_ = std::move(lookahead_.front());
        lookahead_.pop_front();
    } else {
        DropLookahead();
        current_ = StartBinary(*item);
    }
    const bool goOn = DownloadAndDecode();
    ShowSources();
    if (current_) {
        DropBinary(current_->Work->Seq);
        KeepWaitingParts(*current_);
        current_.reset();
    }
    return goOn;
}

std::unique_ptr<TDownloadThread::cActiveBinary>
TDownloadThread::StartBinary(const cQueuedBinary& row) {
    auto binary = std::make_unique<cActiveBinary>();
    binary->Row = row;
    binary->Work = std::make_shared<cBinaryWork>();
    binary->Work->Seq = nextSeq_++;
    binary->Work->Newsgroup = row.Newsgroup;
    binary->Work->Parts = row.Info;
    const cNodeInfo& parts = row.Info;
    binary->Parts = std::make_unique<TPartCollector>(parts.PartCount(), decodeFolder_, budget_);
    for (std::size_t k = 1; k <= parts.PartCount(); ++k) {
        // A gap in the NZB file's segment numbers, or a part of a row the
        // server never listed: as good as a part the server does not have
        // (never article 0).
        if (parts.LacksPart(k)) {
            binary->Parts->Missing(k, parts.ByMessageId()
                                          ? "no segment with this number in the NZB file"
                                          : "not listed by the server");
        }
    }
    if (partJournal_) {
        binary->Parts->RecordPartFiles([this, row](const cWaitingPartFile& file) {
            return partJournal_->PartFileKept(row, file);
        });
    }
    ResumeFromJournal(*binary);
    articles_->Add(binary->Work);
    return binary;
}

// A kept binary whose work file is still there goes on with it: the parts
// recorded done are neither fetched nor fed again. One part at least is
// fed to a file written at offsets, since the file's name and size come
// with a part's header. Bodies
// joined in part order are kept up to the first part not done only: what
// lies after it in the file would have to move. The parts whose bodies
// wait in part files are taken as arrived.
void TDownloadThread::ResumeFromJournal(cActiveBinary& binary) {
    if (!partJournal_) {
        return;
    }
    cResumePoint point = partJournal_->ResumePointOf(binary.Row);
    const std::size_t count = binary.Row.Info.PartCount();
    std::erase_if(point.Done,
                  [count](const cPartPlace& p) { return p.Part < 1 || p.Part > count; });
    std::sort(point.Done.begin(), point.Done.end(),
              [](const cPartPlace& a, const cPartPlace& b) { return a.Part < b.Part; });
    const bool joined = IsScratchFileName(point.WorkFile.substr(point.WorkFile.rfind('/') + 1));
    if (joined) {
        std::size_t leading = 0;
        while (leading < point.Done.size() && point.Done[leading].Part == leading + 1) {
            ++leading;
        }
        point.Done.resize(leading);
    }
    std::erase_if(point.Waiting, [count](const cWaitingPartFile& file) {
        return file.Part < 1 || file.Part > count;
    });
    // Joined bodies hold the begin line: with every part in them, the
    // decoder needs nothing more.
    if (!point.Done.empty() && point.Done.size() >= count && !joined) {
        point.Done.pop_back();
    }
    std::vector<bool> skip(count, false);
    if (!point.WorkFile.empty()) {
        if (point.Done.empty() || ::access(point.WorkFile.c_str(), W_OK) != 0) {
            // Nothing in it to keep: the decoder makes a new one.
            ::unlink(point.WorkFile.c_str());
            point.Done.clear();
        }
        for (const cPartPlace& place : point.Done) {
            skip[place.Part - 1] = true;
            binary.Parts->DoneBefore(place.Part);
        }
    }
    for (cWaitingPartFile& file : point.Waiting) {
        if (!skip[file.Part - 1] && binary.Parts->WaitingBefore(file.Part, file.Path)) {
            skip[file.Part - 1] = true;
        } else {
            // A part with no use for it (done, or not on the server).
            ::unlink(file.Path.c_str());
            partJournal_->PartFileKept(binary.Row, {file.Part, {}, 0, 0});
        }
    }
    if (std::find(skip.begin(), skip.end(), true) != skip.end()) {
        binary.Work->Skip = std::move(skip);
    }
    if (!point.Done.empty()) {
        binary.Resume = std::move(point);
    }
}

// With a kept queue, a stop leaves the binary's waiting bodies in part
// files for the resume.
void TDownloadThread::KeepWaitingParts(cActiveBinary& binary) {
    if (partJournal_ && CancelRequested()) {
        binary.Parts->KeepForResume();
    }
}

void TDownloadThread::DropLookahead() {
    for (const std::unique_ptr<cActiveBinary>& binary : lookahead_) {
        DropBinary(binary->Work->Seq);
    }
    lookahead_.clear();
}

// One binary taken from the queue: counted as decoded or failed (a stop is
// neither). false when the session is to finish.
bool TDownloadThread::DownloadAndDecode() {
    const int decodedBefore = decodedCount_.load();
    decodedPath_.clear();
    decodedDamaged_ = false;
    const bool goOn = FetchAndDecode();
    const bool decoded = decodedCount_.load() != decodedBefore;
    if (!decoded && !CancelRequested()) {
        ++failedCount_;
    }
    if (decoded || !CancelRequested()) {
        surroundings_.BinaryEnded(current_->Row,
                                  !decoded          ? eJobFileState::Failed
                                  : decodedDamaged_ ? eJobFileState::Damaged
                                                    : eJobFileState::Decoded,
                                  decodedPath_, SourcesOf(*current_->Work));
    }
    return goOn;
}

bool TDownloadThread::FetchAndDecode() {
    cDecodeSetup setup;
    // A job's files go into its folder; a file queued by itself has none.
    setup.DecodeFolder =
        current_->Row.Folder.empty() ? decodeFolder_ : decodeFolder_ + current_->Row.Folder + "/";
    if (!current_->Row.Folder.empty()) {
        // Made when the job was queued; one the user removed since comes
        // back (a failure shows when the decoder opens its file there).
        ::mkdir(setup.DecodeFolder.c_str(), 0777);
    }
    setup.Subject = currentSubject_;
    setup.PartCount = current_->Row.Info.PartCount();
    setup.Status = [this](const std::string& text, bool report) { ShowStatus(text, report); };
    if (partJournal_) {
        setup.WorkFileOpened = [this, row = current_->Row](const std::string& path) {
            partJournal_->WorkFileOpened(row, path);
        };
    }
    const cResumePoint& resume = current_->Resume;
    setup.Observer = surroundings_.DecodeObserver(current_->Row, !resume.Done.empty());
    TBinaryDecoderChoice decoder(std::move(setup));
    if (!resume.Done.empty() && !decoder.Resume(resume.WorkFile, resume.Done)) {
        ShowStatus(decoder.LastError(), true);
        return true;
    }
    binaryLost_ = false;
    if (!WaitForParts(decoder)) {
        // A stop keeps what a kept queue names, for the resume.
        if (CancelRequested() && partJournal_ && partJournal_->NamesWorkFile(current_->Row)) {
            decoder.KeepWorkFile();
        }
        // Parts lost to failing connections cost this binary only, so the
        // ones after it still come; anything else ends the session.
        return binaryLost_ && liveConnections_ > 0 && !CancelRequested();
    }
    // A stop that came with the last part (a queue that could not be kept
    // any more stops the run from within it) decodes nothing more either.
    if (CancelRequested()) {
        if (partJournal_ && partJournal_->NamesWorkFile(current_->Row)) {
            decoder.KeepWorkFile();
        }
        return false;
    }
    const cBinaryDecodeResult decoded = decoder.Finish();
    if (decoded.GiveUp) {
        return false;
    }
    if (!decoded.Path.empty()) {
        ++decodedCount_;
        if (decoded.Damaged) {
            ++damagedCount_;
        }
        decodedPath_ = decoded.Path;
        decodedDamaged_ = decoded.Damaged;
    }
    surroundings_.FileDecoded(decoded.Path);
    return true;
}

// Feeds the parts of the binary in progress to the decoder as the
// connections bring them. false when the binary is given up: a stop
// request, a group that cannot be selected, a refused part the format
// cannot do without, every connection lost, or a failed write (each but the
// stop reported).
bool TDownloadThread::WaitForParts(IBinaryDecoder& decoder) {
    bool removed = false;
    for (;;) {
        if (CancelRequested()) {
            return false;
        }
        TakeReports();
        if (CancelRequested()) {
            return false;
        }
        WatchConnections();
        if (current_->GroupFailed) {
            // The row stays queued; the rest of the queue is given up.
            surroundings_.ShowErrorReport("Could not select group '" + current_->Row.Newsgroup +
                                          "'! Aborting.");
            return false;
        }
        // The row leaves the queue once its download is under way.
        if (!removed && (current_->Parts->AnyArrived() || current_->Parts->AllReleased())) {
            surroundings_.RemoveQueued(current_->Row.Id);
            surroundings_.SetProgressMax(totalSize_);
            removed = true;
        }
        if (removed) {
            const FeedResult fed = FeedReady(decoder);
            if (fed == FeedResult::Failed) {
                return false;
            }
            if (fed == FeedResult::Done) {
                return true;
            }
            LookAhead();
            ShowReceived(false);
        }
        if (liveConnections_ == 0) {
            surroundings_.ShowErrorReport(connectionError_.empty()
                                              ? "Could not connect to server '" + serverName_ + "'!"
                                              : connectionError_);
            ShowStatus("Connection failed!", false);
            return false;
        }
        ShowRates();
    }
}

void TDownloadThread::TakeReports() {
    for (cConnectionReport& report : reports_->TakeAll(kReportWait)) {
        Route(report);
    }
    if (fill_) {
        for (cConnectionReport& report : fill_->TakeGivenUp()) {
            Deliver(report);
        }
    }
}

// Closes (to reopen) each connection that holds the queue up: one reading
// an article answered whole elsewhere, and one far slower than the others.
void TDownloadThread::WatchConnections() {
    const auto now = std::chrono::steady_clock::now();
    if (now - watchedAt_ < kWatchEvery) {
        return;
    }
    watchedAt_ = now;
    std::vector<cConnectionGauge> gauges;
    gauges.reserve(connections_.size());
    for (const auto& connection : connections_) {
        connection->InterruptIfReadingAnswered();
        gauges.push_back(connection->Gauge());
    }
    for (std::size_t slow : slowWatch_->Sample(now, gauges)) {
        connections_[slow]->Interrupt();
    }
}

void TDownloadThread::Route(cConnectionReport& report) {
    // The fill servers' reports, and the own server's refusals they may
    // make up for, go to the router first.
    if (fill_ && !fill_->Pass(report)) {
        return;
    }
    if (report.What == cConnectionReport::Kind::Body) {
        CountGiven(report);
    }
    if (report.What == cConnectionReport::Kind::Ended) {
        --liveConnections_;
        if (!report.Text.empty()) {
            connectionError_ = report.Text;
        }
        return;
    }
    Deliver(report);
}

void TDownloadThread::CountGiven(const cConnectionReport& report) {
    if (report.Source == 0) {
        ++ownArticles_;
    }
    std::vector<int>& given = report.Binary->Given;
    const auto source = static_cast<std::size_t>(report.Source);
    if (given.size() <= source) {
        given.resize(source + 1, 0);
    }
    ++given[source];
}

// The own server first (even when it gave none), then each fill server that
// gave any.
std::vector<cArticleSourceCount> TDownloadThread::SourcesOf(const cBinaryWork& work) const {
    std::vector<cArticleSourceCount> sources{
        {serverName_, work.Given.empty() ? 0 : work.Given[0], false}};
    for (std::size_t source = 1; source < work.Given.size() && fill_; ++source) {
        if (work.Given[source] > 0) {
            sources.push_back(
                {fill_->ServerName(static_cast<int>(source)), work.Given[source], true});
        }
    }
    return sources;
}

void TDownloadThread::Deliver(cConnectionReport& report) {
    cActiveBinary* binary = nullptr;
    if (current_ && current_->Work == report.Binary) {
        binary = current_.get();
    }
    for (const std::unique_ptr<cActiveBinary>& candidate : lookahead_) {
        if (candidate->Work == report.Binary) {
            binary = candidate.get();
        }
    }
    if (!binary) {
        return; // a binary given up or dropped meanwhile
    }
    if (report.What == cConnectionReport::Kind::GroupFailed) {
        binary->GroupFailed = true;
        DropBinary(binary->Work->Seq);
        return;
    }
    binary->Parts->Take(std::move(report));
}

// Every part the decoder may have now; Done once all were fed.
TDownloadThread::FeedResult TDownloadThread::FeedReady(IBinaryDecoder& decoder) {
    TPartCollector& parts = *current_->Parts;
    while (std::optional<std::size_t> k = parts.NextReady(decoder.TakesPartsInAnyOrder())) {
        if (!FeedPart(*k, decoder)) {
            return FeedResult::Failed;
        }
    }
    return parts.AllReleased() ? FeedResult::Done : FeedResult::Waiting;
}

// Part k's body into the decoder (or the decoder told it is missing).
bool TDownloadThread::FeedPart(std::size_t k, IBinaryDecoder& decoder) {
    const cNodeInfo& parts = current_->Row.Info;
    const std::size_t count = parts.PartCount();
    const std::string which = parts.ByMessageId() ? std::string(parts.MessageIds[k - 1])
                              : parts.LacksPart(k)
                                  ? std::string("not listed by the server")
                                  : "msg index #" + std::to_string(parts.ArticleNumbers[k - 1]);
    ShowStatus("Downloading part " + std::to_string(k) + "/" + std::to_string(count) + "... (" +
                   which + ")",
               false);
    if (CancelRequested()) {
        return false;
    }
    if (!decoder.BeginPart(k)) {
        ShowStatus(decoder.LastError(), true);
        return false;
    }
    TPartCollector::cResult result;
    std::string why;
    if (!current_->Parts->Release(k, result, why)) {
        ShowStatus(why, true);
        return false;
    }
    if (result.Fetched) {
        const bool taken = result.Body.ForEachLine(
            [&decoder](std::string_view line) { return decoder.Line(line); });
        if (!taken || !decoder.EndPart()) {
            ShowStatus(decoder.LastError(), true);
            return false;
        }
        // The part is recorded done before its part file goes, and the file
        // given up after: a kill at any step leaves neither a part lost
        // nor a file nobody knows.
        if (partJournal_) {
            if (std::optional<cPartPlace> place = decoder.LastPartPlace()) {
                partJournal_->PartWritten(current_->Row, *place);
            }
        }
        current_->Parts->RemovePartFile(k);
        if (partJournal_ && result.FromPartFile) {
            partJournal_->PartFileKept(current_->Row, {k, {}, 0, 0});
        }
    } else if (!(result.Missing && decoder.PartMissing(k))) {
        binaryLost_ = result.Lost;
        ShowStatus("Coult not download part #" + std::to_string(k) + "/" + std::to_string(count) +
                       " (" + result.Refusal + ")",
                   true);
        return false;
    }
    ShowReceived(true);
    return true;
}

// The connections go on with the next rows while the binary in progress
// ends, so none of them idles for want of requests: rows are started until
// there are as many requests waiting as the connections keep in flight.
// What comes early for a row is held until its turn, so the rows started
// ahead are bounded by the bytes they may hold.
void TDownloadThread::LookAhead() {
    // Measured depths vary by connection; the default stands for them.
    const int depth =
        depthFixed_ ? std::clamp(depth_, 1, kMaxPipelineDepth) : kDefaultPipelineDepth;
    const std::size_t wanted =
        static_cast<std::size_t>(std::max(liveConnections_, 1)) * static_cast<std::size_t>(depth);
    while (articles_->PendingCount() < wanted) {
        int64_t aheadBytes = 0;
        for (const std::unique_ptr<cActiveBinary>& binary : lookahead_) {
            aheadBytes += std::max<int64_t>(binary->Row.Info.TotalSize, 0);
        }
        if (!lookahead_.empty() && aheadBytes >= kLookaheadBytesLimit) {
            return;
        }
        std::optional<cQueuedBinary> next = surroundings_.PeekQueued(lookahead_.size());
        // A row moved meanwhile may be one started already.
        if (!next || next->Id == current_->Row.Id ||
            std::any_of(lookahead_.begin(), lookahead_.end(),
                        [&next](const std::unique_ptr<cActiveBinary>& binary) {
                            return binary->Row.Id == next->Id;
                        })) {
            return;
        }
        lookahead_.push_back(StartBinary(*next));
    }
}

// The bar stands at the bytes received for the binary in progress over
// every connection; it never goes back (a body lost with its connection is
// fetched again).
void TDownloadThread::ShowReceived(bool always) {
    const int64_t position = std::clamp<int64_t>(current_->Work->Received.load(), 0, totalSize_);
    if (position > progressShown_ &&
        (always || position - progressShown_ >= kProgressStep || position == totalSize_)) {
        surroundings_.SetProgress(position);
        progressShown_ = position;
    }
}

void TDownloadThread::ShowRates() {
    const auto now = std::chrono::steady_clock::now();
    const int inUse = connectionsInUse_.load();
    peakConnections_.store(std::max(peakConnections_.load(), inUse));
    const auto elapsed = now - rateShownAt_;
    if (elapsed < std::chrono::seconds(1)) {
        return;
    }
    const int64_t bytes = bytesReceived_.load();
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = static_cast<double>(bytes - rateBytes_) / seconds / (1024.0 * 1024.0);
    surroundings_.ShowTransferRate(rate, inUse);
    rateShownAt_ = now;
    rateBytes_ = bytes;
}

void TDownloadThread::FinishSession() {
    const bool started = !connections_.empty();
    StopConnections();
    if (started && !CancelRequested()) {
        ShowStatus("Disconnecting...", false);
        ShowStatus("Disconnected", false);
    } else if (nntp_ && nntp_->Connected()) {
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
