#include "download/TDownloadConnection.h"

#include "download/TRateLimit.h"
#include "nntp/MessageId.h"
#include "nntp/TLiteNNTP.h"
#include "util/Utils.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// The server has no such article (any more): 430 by message-id, 423 by
// number in the current group.
bool IsMissingArticle(const std::string& replyCode) {
    return replyCode == "430" || replyCode == "423";
}

// How servers refuse one connection too many: 400 (service not available
// now) or 502 in the greeting, 481 or 482 to the login of an account whose
// connections are used up.
bool IsTooManyConnections(const std::string& replyCode) {
    return replyCode == "400" || replyCode == "502" || replyCode == "481" || replyCode == "482";
}

// A connection is taken as making progress once per this many body bytes
// (and at the start of each body): a stamp per line would cost the hot path.
constexpr int64_t kProgressBytes = 16 * 1024;

} // namespace

TDownloadConnection::TDownloadConnection(cConnectionShared& shared, std::unique_ptr<TLiteNNTP> nntp)
    : shared_(shared), nntp_(std::move(nntp)),
      depth_(shared.Depth, shared.MeasureDepth ? shared.MaxDepth : shared.Depth) {
    if (nntp_->Connected()) {
        inUse_ = true;
        ++shared_.ConnectionsInUse;
    }
}

TDownloadConnection::~TDownloadConnection() = default;

void TDownloadConnection::Cancel() {
    std::lock_guard lock(nntpMutex_);
    if (nntp_) {
        nntp_->SetCancelled(true);
    }
}

void TDownloadConnection::Interrupt() {
    interrupted_.store(true);
    std::lock_guard lock(nntpMutex_);
    if (nntp_) {
        nntp_->SetCancelled(true);
    }
}

// An interrupt served: the client may wait again (unless the run stops,
// whose cancel stays). True when there was one.
bool TDownloadConnection::ClearInterrupt() {
    if (!interrupted_.exchange(false)) {
        return false;
    }
    std::lock_guard lock(nntpMutex_);
    if (!shared_.Stop.load()) {
        nntp_->SetCancelled(false);
    }
    return true;
}

void TDownloadConnection::InterruptIfReadingAnswered() {
    std::lock_guard lock(readingMutex_);
    if (readingBinary_ && readingBinary_->PartWatch(readingPart_).Answered.load()) {
        Interrupt();
    }
}

cConnectionGauge TDownloadConnection::Gauge() const {
    return {bytes_.load(std::memory_order_relaxed), busy_.load(std::memory_order_relaxed),
            heldBack_.load(std::memory_order_relaxed)};
}

// Sleeps in small steps so a stop is not kept waiting; false on a stop.
bool TDownloadConnection::Pause(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        if (shared_.Stop.load()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(20)));
    }
    return !shared_.Stop.load();
}

void TDownloadConnection::Report(cConnectionReport report) {
    report.Source = shared_.Source;
    shared_.Reports.Post(std::move(report), shared_.Stop);
}

void TDownloadConnection::Hold(cArticleRequest request) {
    cPartWatch& watch = request.Binary->PartWatch(request.Part);
    watch.LastProgressNs.store(SteadyNowNs());
    ++watch.Holders;
    inFlight_.push_back(std::move(request));
    busy_.store(true, std::memory_order_relaxed);
}

void TDownloadConnection::LetGo(const cArticleRequest& request) {
    --request.Binary->PartWatch(request.Part).Holders;
}

// The connection received something: the articles it holds are not
// stalled.
void TDownloadConnection::StampProgress() {
    const int64_t now = SteadyNowNs();
    for (const cArticleRequest& request : inFlight_) {
        request.Binary->PartWatch(request.Part)
            .LastProgressNs.store(now, std::memory_order_relaxed);
    }
}

void TDownloadConnection::Run() {
    std::string why;
    int failures = 0;
    for (;;) {
        if (shared_.Stop.load() || shared_.Articles.Closed()) {
            break;
        }
        if (ClearInterrupt() && nntp_->Connected()) {
            nntp_->Disconnect(); // it came between two replies
        }
        if (!nntp_->Connected()) {
            ConnectionLost(false);
            // An idle connection is reopened only once there is work; a
            // request waits for it in the dispenser, where another
            // connection may take it meanwhile (a copy, or an article that
            // failed here, stays: it is this connection's to fetch).
            if (!WaitForWork()) {
                continue;
            }
            if (!ready_.front().Copy && ready_.front().Attempts == 0) {
                shared_.Articles.GiveBack({std::move(ready_.front())});
                ready_.pop_front();
            }
            if (!Open(failures, why)) {
                break;
            }
        }
        if (!FillPipeline()) {
            ++failures; // the connection went while sending
            continue;
        }
        if (inFlight_.empty()) {
            WaitForWork();
            continue;
        }
        switch (ReadReply()) {
        case ReplyResult::Stopped:
            break;
        case ReplyResult::Answered:
            failures = 0;
            continue;
        case ReplyResult::Lost:
            if (++failures > kMaxReopenings) {
                why = "The connection to server '" + nntp_->Server() + "' failed " +
                      std::to_string(failures) + " times in a row";
                break;
            }
            continue;
        }
        break;
    }
    if (!shared_.Stop.load()) {
        // Nothing in flight is lost when the connection ends.
        for (const cArticleRequest& request : inFlight_) {
            LetGo(request);
        }
        shared_.Articles.GiveBack({inFlight_.begin(), inFlight_.end()});
        shared_.Articles.GiveBack({ready_.begin(), ready_.end()});
    }
    inFlight_.clear();
    ready_.clear();
    busy_.store(false);
    if (nntp_->Connected()) {
        nntp_->Disconnect();
    }
    if (inUse_) {
        --shared_.ConnectionsInUse;
        inUse_ = false;
    }
    cConnectionReport ended;
    ended.What = cConnectionReport::Kind::Ended;
    ended.Text = why.empty() && shared_.Source != 0 ? refusal_ : why;
    ended.Source = shared_.Source;
    shared_.Reports.Post(std::move(ended), shared_.Stop);
}

// Waits a little for a request to send; with none waiting, takes a copy of
// an article stalled on another connection. True when one is ready.
bool TDownloadConnection::WaitForWork() {
    if (!ready_.empty()) {
        return true;
    }
    if (std::optional<cArticleRequest> next =
            shared_.Articles.WaitAndTake(std::chrono::milliseconds(100))) {
        ready_.push_back(std::move(*next));
        return true;
    }
    const auto stall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(shared_.Limits.StallAfter).count();
    if (std::optional<cArticleRequest> copy = shared_.Articles.TakeStalled(SteadyNowNs(), stall)) {
        ready_.push_back(std::move(*copy));
        return true;
    }
    return false;
}

// (Re)connects, waiting before each retry. false when the connection is to
// end: a stop, the server's "too many connections", or too many failures.
bool TDownloadConnection::Open(int& failures, std::string& why) {
    for (;;) {
        if (failures > 0) {
            const auto wait =
                std::min(shared_.Limits.ReopenDelay * (1 << std::min(failures - 1, 16)),
                         shared_.Limits.MostReopenDelay);
            if (!Pause(wait)) {
                return false;
            }
        }
        ClearInterrupt();
        shared_.Configure(*nntp_);
        if (nntp_->Connect()) {
            group_.clear();
            inUse_ = true;
            ++shared_.ConnectionsInUse;
            return true;
        }
        if (shared_.Stop.load()) {
            return false;
        }
        if (IsTooManyConnections(nntp_->ReplyCode())) {
            refusal_ = OneLine(nntp_->LastError());
            why.clear(); // not a failure: the run goes on with fewer
            return false;
        }
        why = "Could not connect to server '" + nntp_->Server() + "'!";
        if (++failures > kMaxReopenings) {
            return false;
        }
    }
}

// The connection is gone (or was never there): what was in flight goes back
// to the dispenser. The failure counts against the first request, whose
// reply was being read, when countAgainstFirst (see the retry policy).
void TDownloadConnection::ConnectionLost(bool countAgainstFirst) {
    if (inUse_) {
        --shared_.ConnectionsInUse;
        inUse_ = false;
    }
    busy_.store(false, std::memory_order_relaxed);
    if (inFlight_.empty()) {
        return;
    }
    for (const cArticleRequest& request : inFlight_) {
        LetGo(request);
        if (request.Copy) {
            // Its original may still stall: it may be copied again.
            request.Binary->PartWatch(request.Part).Copied.store(false);
        }
    }
    cArticleRequest& first = inFlight_.front();
    if (countAgainstFirst && !first.Copy) {
        if (++first.Attempts < kMaxAttempts) {
            ready_.push_front(std::move(first)); // asked for first once reopened
            inFlight_.pop_front();
        } else if (!first.Binary->PartWatch(first.Part).Answered.exchange(true)) {
            cConnectionReport refused;
            refused.What = cConnectionReport::Kind::Refused;
            refused.Binary = first.Binary;
            refused.Part = first.Part;
            refused.Lost = true;
            refused.Text = "The connection was lost " + std::to_string(first.Attempts) +
                           " times while fetching it";
            inFlight_.pop_front();
            Report(std::move(refused));
        }
    }
    std::vector<cArticleRequest> back(std::make_move_iterator(inFlight_.begin()),
                                      std::make_move_iterator(inFlight_.end()));
    inFlight_.clear();
    shared_.Articles.GiveBack(std::move(back));
}

std::optional<cArticleRequest> TDownloadConnection::NextRequest() {
    if (!ready_.empty()) {
        cArticleRequest request = std::move(ready_.front());
        ready_.pop_front();
        return request;
    }
    return shared_.Articles.Take();
}

// Sends requests until Depth are in flight or the dispenser has none; a
// request for another group waits until the pipeline is empty. false when
// the connection went.
bool TDownloadConnection::FillPipeline() {
    while (inFlight_.size() < static_cast<std::size_t>(depth_.Depth())) {
        std::optional<cArticleRequest> request = NextRequest();
        if (!request) {
            return true;
        }
        const cBinaryWork& binary = *request->Binary;
        if (binary.PartWatch(request->Part).Answered.load()) {
            continue; // a copy whose original came meanwhile
        }
        if (!shared_.ById && !binary.Parts.ByMessageId() && binary.Newsgroup != group_) {
            if (!inFlight_.empty()) {
                ready_.push_front(std::move(*request));
                return true;
            }
            bool selected = false;
            const auto asked = std::chrono::steady_clock::now();
            try {
                selected = nntp_->SelectGroup(binary.Newsgroup);
            } catch (const ENNTPFormatError&) {
                selected = false;
            }
            if (selected) {
                depth_.RoundTrip(std::chrono::steady_clock::now() - asked);
            }
            if (!selected) {
                if (shared_.Stop.load()) {
                    return true;
                }
                if (!nntp_->Connected()) {
                    ready_.push_front(std::move(*request));
                    return false;
                }
                cConnectionReport failed;
                failed.What = cConnectionReport::Kind::GroupFailed;
                failed.Binary = request->Binary;
                failed.Part = request->Part;
                Report(std::move(failed));
                continue;
            }
            group_ = binary.Newsgroup;
        }
        const bool idle = inFlight_.empty();
        const auto sentAt = std::chrono::steady_clock::now();
        const SendResult sent = SendRequest(*request);
        if (sent == SendResult::Sent && idle) {
            timingRoundTrip_ = true;
            idleSentAt_ = sentAt;
        }
        if (sent == SendResult::Failed) {
            // A write that fails leaves the connection as good as gone.
            Hold(std::move(*request));
            nntp_->Disconnect();
            return false;
        }
        if (sent == SendResult::InvalidId) {
            cConnectionReport refused;
            refused.What = cConnectionReport::Kind::Refused;
            refused.Binary = request->Binary;
            refused.Part = request->Part;
            refused.Text = OneLine(nntp_->LastError());
            Report(std::move(refused));
            continue;
        }
        Hold(std::move(*request));
    }
    return true;
}

TDownloadConnection::SendResult TDownloadConnection::SendRequest(const cArticleRequest& request) {
    const cNodeInfo& parts = request.Binary->Parts;
    if (!shared_.ById && !parts.ByMessageId()) {
        return nntp_->SendBodyRequest(parts.ArticleNumbers[request.Part - 1]) ? SendResult::Sent
                                                                              : SendResult::Failed;
    }
    const std::string id(parts.MessageIds[request.Part - 1]);
    if (!NormalizedMessageId(id)) {
        nntp_->SendBodyRequestById(id); // refuses it without a word to the server
        return SendResult::InvalidId;
    }
    return nntp_->SendBodyRequestById(id) ? SendResult::Sent : SendResult::Failed;
}

// Asks the rate limit for the next chunk of a reply before it is read;
// true at once when there is no limit. False when the run stops meanwhile.
bool TDownloadConnection::WaitForRate(int64_t& paidUpTo, int64_t counted) {
    if (shared_.RateLimit == nullptr) {
        paidUpTo = INT64_MAX;
        return true;
    }
    const int64_t chunk = shared_.RateLimit->ChunkBytes();
    heldBack_.store(true, std::memory_order_relaxed);
    const bool granted = shared_.RateLimit->Acquire(chunk, shared_.Stop);
    heldBack_.store(false, std::memory_order_relaxed);
    // Held back is not stalled: the article is not asked for elsewhere.
    StampProgress();
    paidUpTo = counted + chunk;
    return granted;
}

// The oldest request's reply into report: true when the body came whole or
// was refused (by the server, or here for passing the bound: then the
// connection is closed, to be reopened for the requests behind it); false
// when the connection went with the reply unread.
bool TDownloadConnection::ReadBody(cArticleRequest& request, cConnectionReport& report,
                                   int64_t& counted, bool& cancelled) {
    cBinaryWork& binary = *request.Binary;
    const int64_t limit = shared_.Limits.MaxBodyBytes;
    int64_t stampAt = 0;
    // Of counted, what bytes_, the binary's and the run's counts were told:
    // they are shared with other threads, so they are told in steps of
    // kProgressBytes, not per line (two atomic adds per line cost a fifth
    // of a fast download's time).
    int64_t published = 0;
    const auto publish = [&] {
        const int64_t unpublished = counted - published;
        bytes_.fetch_add(unpublished, std::memory_order_relaxed);
        binary.Received += unpublished;
        shared_.BytesReceived += unpublished;
        published = counted;
    };
    bool tooLarge = false;
    std::optional<std::chrono::steady_clock::time_point> began;
    int64_t paidUpTo = 0; // bytes of this reply the rate limit granted
    const bool fetched = nntp_->ReadBodyReply(
        [&](std::string_view line) {
            const auto bytes = static_cast<int64_t>(line.size() + 2);
            if (counted >= paidUpTo && !WaitForRate(paidUpTo, counted)) {
                return false; // the run stops
            }
            if (counted + bytes > limit) {
                // The rest is not read (it may be gigabytes): the
                // connection is closed in the middle of the reply.
                tooLarge = true;
                report.Body = {};
                Interrupt();
                return false;
            }
            if (counted >= stampAt) {
                if (!began) {
                    began = std::chrono::steady_clock::now();
                }
                StampProgress();
                stampAt = counted + kProgressBytes;
                publish();
            }
            report.Body.Add(line);
            counted += bytes;
            return true;
        },
        cancelled);
    // The last chunk paid for is mostly unread when the reply is small
    // (an article of 2 KB against chunks of 16 KB): the rest goes back.
    if (shared_.RateLimit != nullptr && paidUpTo > counted) {
        shared_.RateLimit->GiveBack(paidUpTo - counted);
    }
    publish();
    binary.Received -= tooLarge ? counted : 0;
    if (tooLarge) {
        ClearInterrupt();
        if (nntp_->Connected()) {
            nntp_->Disconnect(); // reopened for the requests behind it
        }
        timingRoundTrip_ = false;
        report.What = cConnectionReport::Kind::Refused;
        report.Text =
            "The article's body is larger than " + FormatSize(limit) + ": taken as damaged";
        return true;
    }
    if (cancelled || !nntp_->Connected()) {
        binary.Received -= counted; // fetched again, and counted again
        return false;
    }
    if (fetched && began) {
        if (timingRoundTrip_) {
            depth_.RoundTrip(*began - idleSentAt_);
        }
        depth_.Transfer(std::chrono::steady_clock::now() - *began);
    }
    timingRoundTrip_ = false;
    report.What = fetched ? cConnectionReport::Kind::Body : cConnectionReport::Kind::Refused;
    if (!fetched) {
        report.Missing = IsMissingArticle(nntp_->ReplyCode());
        report.Text = OneLine(nntp_->LastError());
    }
    return true;
}

// The reply to the oldest request in flight.
TDownloadConnection::ReplyResult TDownloadConnection::ReadReply() {
    cArticleRequest& request = inFlight_.front();
    {
        std::lock_guard lock(readingMutex_);
        readingBinary_ = request.Binary;
        readingPart_ = request.Part;
    }
    cConnectionReport report;
    report.Binary = request.Binary;
    report.Part = request.Part;
    bool cancelled = false;
    int64_t counted = 0;
    const bool inStep = ReadBody(request, report, counted, cancelled);
    {
        std::lock_guard lock(readingMutex_);
        readingBinary_.reset();
    }
    if (shared_.Stop.load()) {
        return ReplyResult::Stopped;
    }
    if (!inStep) {
        // Dropped, timed out, out of step, or closed on purpose (Interrupt).
        const bool interrupted = ClearInterrupt();
        if (nntp_->Connected()) {
            nntp_->Disconnect();
        }
        ConnectionLost(!interrupted && !cancelled);
        return ReplyResult::Lost;
    }
    cPartWatch& watch = request.Binary->PartWatch(request.Part);
    LetGo(request);
    inFlight_.pop_front();
    if (inFlight_.empty()) {
        busy_.store(false, std::memory_order_relaxed);
    }
    StampProgress();
    if (watch.Answered.exchange(true)) {
        // The other copy came first.
        report.Binary->Received -= counted;
        return ReplyResult::Answered;
    }
    Report(std::move(report));
    return ReplyResult::Answered;
}
