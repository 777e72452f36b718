// STAT and HEAD requests of TLiteNNTP: whether a server has an article,
// pipelined for the availability check.
#include "nntp/MessageId.h"
#include "nntp/NntpUtils.h"
#include "nntp/TLiteNNTP.h"
#include "nntp/TNntpSocket.h"

namespace {

// A reply quoted in an error, cut to a readable length.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kMost = 80;
    return std::string(text.substr(0, kMost)) + (text.size() > kMost ? "..." : "");
}

bool IsUnsupported(const std::string& code) {
    return code == "500" || code == "501";
}

} // namespace

bool TLiteNNTP::SendStatRequest(const std::string& messageId, bool useHead) {
    const auto id = NormalizedMessageId(messageId);
    if (!id) {
        replyCode_.clear();
        lastError_ = "Invalid message-id: " + Quoted(messageId);
        return false;
    }
    if (!SendRequest((useHead ? "HEAD " : "STAT ") + *id))
        return false;
    statsAsked_.emplace_back(*id, useHead);
    return true;
}

TLiteNNTP::StatAnswer TLiteNNTP::ReadStatReply(bool& cancelled) {
    cancelled = false;
    if (requestsInFlight_ > 0)
        --requestsInFlight_;
    std::pair<std::string, bool> asked;
    if (!statsAsked_.empty()) {
        asked = std::move(statsAsked_.front());
        statsAsked_.pop_front();
    }
    const auto lost = [this] {
        statsAsked_.clear();
        requestsInFlight_ = 0;
        Disconnect();
        return StatAnswer::Lost;
    };
    if (!ReadNextStatusReply()) {
        cancelled = Cancelled();
        return cancelled ? StatAnswer::Lost : lost();
    }
    std::string_view line;
    socket_->TakeLine(line);
    const std::string status(line);
    if (replyCode_ != "223" && replyCode_ != "221") {
        // A refusal is one line; the next reply follows it.
        lastError_ = status;
        return IsUnsupported(replyCode_) ? StatAnswer::Unsupported : StatAnswer::Lacks;
    }
    // "223 0 <id>": a reply naming another article is out of step.
    const std::size_t open = status.find('<');
    if (!asked.first.empty() && open != std::string::npos &&
        status.compare(open, asked.first.size(), asked.first) != 0) {
        lastError_ =
            "The reply does not answer the request for " + asked.first + ": " + Quoted(status);
        return lost();
    }
    if (replyCode_ == "221") {
        // The header block, dropped.
        if (!ReceiveBody([](std::string_view) { return true; }, cancelled, false))
            return lost();
        if (cancelled)
            return StatAnswer::Lost;
    }
    return StatAnswer::Has;
}
