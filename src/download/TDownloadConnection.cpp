#include "download/TDownloadConnection.h"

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

// Sleeps in small steps so a stop is not kept waiting; false on a stop.
bool TDownloadConnection::Pause(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (shared_.Stop.load()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !shared_.Stop.load();
}

void TDownloadConnection::Report(cConnectionReport report) {
    shared_.Reports.Post(std::move(report), shared_.Stop);
}

void TDownloadConnection::Run() {
    std::string why;
    int failures = 0;
    for (;;) {
        if (shared_.Stop.load() || shared_.Articles.Closed()) {
            break;
        }
        if (!nntp_->Connected()) {
            ConnectionLost();
            // An idle connection is reopened only once there is work.
            std::optional<cArticleRequest> next =
                shared_.Articles.WaitAndTake(std::chrono::milliseconds(100));
            if (!next) {
                continue;
            }
            shared_.Articles.GiveBack({std::move(*next)});
            if (!Open(failures, why)) {
                break;
            }
        }
        if (!FillPipeline()) {
            continue; // the connection went while sending
        }
        if (inFlight_.empty()) {
            if (auto next = shared_.Articles.WaitAndTake(std::chrono::milliseconds(100))) {
                shared_.Articles.GiveBack({std::move(*next)});
            }
            continue;
        }
        if (!ReadReply()) {
            break; // stopped
        }
        if (nntp_->Connected()) {
            failures = 0;
        }
    }
    if (!shared_.Stop.load()) {
        // Nothing in flight is lost when the connection ends.
        shared_.Articles.GiveBack({inFlight_.begin(), inFlight_.end()});
    }
    inFlight_.clear();
    if (nntp_->Connected()) {
        nntp_->Disconnect();
    }
    if (inUse_) {
        --shared_.ConnectionsInUse;
        inUse_ = false;
    }
    cConnectionReport ended;
    ended.What = cConnectionReport::Kind::Ended;
    ended.Text = why;
    shared_.Reports.Post(std::move(ended), shared_.Stop);
}

// (Re)connects, waiting before each retry. false when the connection is to
// end: a stop, the server's "too many connections", or too many failures.
bool TDownloadConnection::Open(int& failures, std::string& why) {
    for (;;) {
        if (failures > 0 && !Pause(std::min(250 << (failures - 1), 4000))) {
            return false;
        }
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
// to the dispenser, counted against each request.
void TDownloadConnection::ConnectionLost() {
    if (inUse_) {
        --shared_.ConnectionsInUse;
        inUse_ = false;
    }
    if (inFlight_.empty()) {
        return;
    }
    std::vector<cArticleRequest> back;
    for (cArticleRequest& request : inFlight_) {
        if (++request.Attempts >= kMaxAttempts) {
            cConnectionReport refused;
            refused.What = cConnectionReport::Kind::Refused;
            refused.Binary = request.Binary;
            refused.Part = request.Part;
            refused.Text = "The connection was lost " + std::to_string(request.Attempts) +
                           " times while fetching it";
            Report(std::move(refused));
        } else {
            back.push_back(std::move(request));
        }
    }
    inFlight_.clear();
    shared_.Articles.GiveBack(std::move(back));
}

// Sends requests until Depth are in flight or the dispenser has none; a
// request for another group waits until the pipeline is empty. false when
// the connection went.
bool TDownloadConnection::FillPipeline() {
    while (inFlight_.size() < static_cast<std::size_t>(depth_.Depth())) {
        std::optional<cArticleRequest> request = shared_.Articles.Take();
        if (!request) {
            return true;
        }
        const cBinaryWork& binary = *request->Binary;
        if (!binary.Parts.ByMessageId() && binary.Newsgroup != group_) {
            if (!inFlight_.empty()) {
                shared_.Articles.GiveBack({std::move(*request)});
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
                    shared_.Articles.GiveBack({std::move(*request)});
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
            inFlight_.push_back(std::move(*request));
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
        inFlight_.push_back(std::move(*request));
    }
    return true;
}

TDownloadConnection::SendResult TDownloadConnection::SendRequest(const cArticleRequest& request) {
    const cNodeInfo& parts = request.Binary->Parts;
    if (!parts.ByMessageId()) {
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

// The reply to the oldest request in flight; false on a stop.
bool TDownloadConnection::ReadReply() {
    cArticleRequest& request = inFlight_.front();
    cBinaryWork& binary = *request.Binary;
    cConnectionReport report;
    report.Binary = request.Binary;
    report.Part = request.Part;
    int64_t counted = 0;
    bool cancelled = false;
    std::optional<std::chrono::steady_clock::time_point> began;
    const bool fetched = nntp_->ReadBodyReply(
        [&](std::string_view line) {
            if (!began) {
                began = std::chrono::steady_clock::now();
            }
            report.Body.Add(line);
            const auto bytes = static_cast<int64_t>(line.size() + 2);
            counted += bytes;
            binary.Received += bytes;
            shared_.BytesReceived += bytes;
            return true;
        },
        cancelled);
    if (cancelled || shared_.Stop.load()) {
        return false;
    }
    if (!fetched && !nntp_->Connected()) {
        binary.Received -= counted; // fetched again, and counted again
        ConnectionLost();
        return true;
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
    inFlight_.pop_front();
    Report(std::move(report));
    return true;
}
