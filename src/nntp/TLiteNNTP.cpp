#include "nntp/TLiteNNTP.h"

#include "nntp/BodyReplyMatch.h"
#include "nntp/InternetDateTime.h"
#include "nntp/MessageId.h"
#include "nntp/NntpUtils.h"
#include "nntp/TNntpSocket.h"
#include "nntp/TTlsTransport.h"
#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr int kWriteLimitMs = 10000;
constexpr const char* kTimeoutText = "A timeout has occured while reading from socket.";

// The reply codes this client acts on (RFC 3977); any other code is a
// refusal of the command.
constexpr std::string_view kReadyPostingAllowed = "200";
// Reading binaries never posts, so a server that forbids posting serves.
constexpr std::string_view kReadyNoPosting = "201";
constexpr std::string_view kCapabilitiesFollow = "101";
constexpr std::string_view kCompressionActive = "206";
constexpr std::string_view kAuthAccepted = "281";
constexpr std::string_view kPasswordRequired = "381";
constexpr std::string_view kAuthRequired = "480";
constexpr std::string_view kAuthRejected = "481";
constexpr std::string_view kAuthOutOfSequence = "482";
constexpr const char* kLoginRefusedText = "The server refused the user name or password.";
constexpr std::string_view kGroupSelected = "211";
constexpr std::string_view kListFollows = "215";
constexpr std::string_view kArticleFollows = "220";
constexpr std::string_view kBodyFollows = "222";
constexpr std::string_view kOverviewFollows = "224";

// A data line of a multi-line reply without its dot-stuffing; the caller
// has already recognised the terminator ".".
std::string_view Unstuffed(std::string_view line) {
    if (!line.empty() && line.front() == '.')
        line.remove_prefix(1);
    return line;
}

std::string Shortened(std::string_view text) {
    constexpr size_t kMax = 200;
    return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

// Switches the transfer events off for a bulk transfer and back on however
// the command ends.
class cLoggingPause {
  public:
    explicit cLoggingPause(bool& logging) : logging_(logging) { logging_ = false; }
    ~cLoggingPause() { logging_ = true; }
    cLoggingPause(const cLoggingPause&) = delete;
    cLoggingPause& operator=(const cLoggingPause&) = delete;

  private:
    bool& logging_;
};

} // namespace

enum class TLiteNNTP::Command : uint8_t { Greeting, Group, XOver, List, Article, Body };

TLiteNNTP::TLiteNNTP() : socket_(std::make_unique<TNntpSocket>()) {
    socket_->SetInterrupt(&cancelled_);
}

TLiteNNTP::~TLiteNNTP() = default; // the socket closes without events

void TLiteNNTP::SetQuickAck(bool on) {
    socket_->SetQuickAck(on);
}

// The one place that judges a status reply: the success code of each
// command, and the error kind raised with the whole reply otherwise.
bool TLiteNNTP::Accepted(Command command) {
    struct cRule {
        std::string_view success;
        ErrorTypes refusal;
    };
    cRule rule{};
    switch (command) {
    case Command::Greeting:
        rule = {kReadyPostingAllowed, ErrorTypes::etdConnect};
        break;
    case Command::Group:
        rule = {kGroupSelected, ErrorTypes::etdSelectGroup};
        break;
    case Command::XOver:
        rule = {kOverviewFollows, ErrorTypes::etdXOver};
        break;
    case Command::List:
        rule = {kListFollows, ErrorTypes::etdLIST};
        break;
    case Command::Article:
        rule = {kArticleFollows, ErrorTypes::etdBody};
        break;
    case Command::Body:
        rule = {kBodyFollows, ErrorTypes::etdBody};
        break;
    }
    if (replyCode_ == rule.success ||
        (command == Command::Greeting && replyCode_ == kReadyNoPosting))
        return true;
    // A pipelined reply is followed by the next ones: only its status line
    // is its own.
    std::string reply(socket_->Pending());
    if (command == Command::Body || command == Command::XOver)
        reply = reply.substr(0, reply.find("\r\n") + 2);
    if (command == Command::Article || command == Command::Body)
        lastError_ = reply;
    if (OnError)
        OnError(*this, rule.refusal, reply);
    return false;
}

bool TLiteNNTP::Connect() {
    if (socketOpen_)
        Disconnect();
    if (OnBeforeConnect)
        OnBeforeConnect(*this);
    constexpr int32_t kLongestTimeOut = 2'000'000; // seconds; the milliseconds fit an int
    timeOutMs_ = timeOut_ > 0 ? std::min(timeOut_, kLongestTimeOut) * 1000 : 0;
    refusedFingerprint_.clear();
    const cTlsSettings tls{trustedFingerprint_, extraCaFile_};
    const std::string error = socket_->Open(server_, port_, timeOutMs_, useTls_ ? &tls : nullptr);
    if (!error.empty()) {
        refusedFingerprint_ = socket_->RefusedFingerprint();
        if (OnError && !socket_->Interrupted())
            OnError(*this, ErrorTypes::etdConnect, error);
        return false;
    }
    socketOpen_ = true;
    if (!ReadStatusReply())
        return false;
    welcomingMessage_ = std::string(socket_->Pending());
    if (!Accepted(Command::Greeting))
        return false;
    if (AsksForReaderMode(welcomingMessage_))
        SwitchToReaderMode();
    if (!user_.empty() && !Login()) {
        Disconnect();
        return false;
    }
    if (askCompression_ && !StartCompression()) {
        Disconnect();
        return false;
    }
    connected_ = true;
    if (OnConnect)
        OnConnect(*this);
    return true;
}

void TLiteNNTP::Disconnect() {
    connected_ = false;
    requestsInFlight_ = 0;
    bodiesAsked_.clear();
    statsAsked_.clear();
    if (!socketOpen_)
        return;
    socket_->Close();
    socket_->DiscardPending();
    socketOpen_ = false;
    if (OnDisconnect)
        OnDisconnect(*this);
}

void TLiteNNTP::ConnectionLost() {
    connected_ = false;
    requestsInFlight_ = 0;
    bodiesAsked_.clear();
    statsAsked_.clear();
    if (socketOpen_) {
        socketOpen_ = false;
        if (OnDisconnect)
            OnDisconnect(*this);
    }
    if (OnError)
        OnError(*this, ErrorTypes::etdReceiveFromSocket, socket_->CloseReason());
}

bool TLiteNNTP::SendTextToSocket(const std::string& text) {
    const bool sent = socket_->SendAll(text + "\r\n", kWriteLimitMs);
    if (logging_ && OnWriteToSocket) {
        // The password never reaches a log.
        constexpr std::string_view kPass = "AUTHINFO PASS ";
        OnWriteToSocket(*this, text.rfind(kPass, 0) == 0 ? std::string(kPass) + "********" : text);
    }
    return sent;
}

// One read of whatever the socket has, waiting at most TimeOut for it.
TLiteNNTP::ReadResult TLiteNNTP::ReadChunk() {
    switch (socket_->Read(timeOutMs_)) {
    case TNntpSocket::ReadStatus::Data:
        if (logging_ && OnReadFromSocket)
            OnReadFromSocket(*this, socket_->LastChunk());
        return ReadResult::Data;
    case TNntpSocket::ReadStatus::TimedOut:
        if (OnError)
            OnError(*this, ErrorTypes::etdReceiveFromSocket, kTimeoutText);
        return ReadResult::TimedOut;
    case TNntpSocket::ReadStatus::Closed:
        ConnectionLost();
        return ReadResult::Closed;
    case TNntpSocket::ReadStatus::Interrupted:
        StopInMidReply();
        return ReadResult::Cancelled;
    }
    return ReadResult::Closed;
}

// Sends one command and reads its status line. A 480 (authentication
// required) to it logs in and sends the command once more; a second 480 is
// judged like any refusal.
bool TLiteNNTP::Ask(const std::string& command) {
    SendTextToSocket(command);
    if (!ReadStatusReply())
        return false;
    if (replyCode_ != kAuthRequired || user_.empty() || loggingIn_)
        return true;
    if (!Login()) {
        Disconnect();
        return false;
    }
    SendTextToSocket(command);
    return ReadStatusReply();
}

// AUTHINFO USER, and PASS when the server asks for it (RFC 4643). No second
// try: a refused name or password fails the connection.
bool TLiteNNTP::Login() {
    const auto refuse = [this](const std::string& text) {
        if (OnError)
            OnError(*this, ErrorTypes::etdConnect, text);
        return false;
    };
    // A line break would smuggle a command of its own to the server.
    constexpr std::string_view kBreaks("\r\n\0", 3);
    if (user_.find_first_of(kBreaks) != std::string::npos ||
        password_.find_first_of(kBreaks) != std::string::npos)
        return refuse("The user name or password holds a line break.");
    loggingIn_ = true;
    bool answered = Ask("AUTHINFO USER " + user_);
    if (answered && replyCode_ == kPasswordRequired) {
        if (password_.empty()) {
            loggingIn_ = false;
            return refuse("The server asks for the password of " + user_ + ", and none is known.");
        }
        answered = Ask("AUTHINFO PASS " + password_);
    }
    loggingIn_ = false;
    if (!answered)
        return false;
    if (replyCode_ == kAuthAccepted)
        return true;
    if (replyCode_ == kAuthRejected || replyCode_ == kAuthOutOfSequence)
        return refuse(kLoginRefusedText);
    // 502 and anything else: the server's own words.
    return refuse(std::string(
        TrimBlanksAndControls(socket_->Pending().substr(0, socket_->Pending().find("\r\n")))));
}

// A server in transit mode (a feeding peer's view, e.g. innd greeting
// "(transit mode)") serves readers only after MODE READER.
bool TLiteNNTP::AsksForReaderMode(std::string_view greeting) {
    std::string lower(greeting.substr(0, greeting.find("\r\n")));
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("transit") != std::string::npos ||
           lower.find("mode reader") != std::string::npos;
}

// Asks CAPABILITIES whether MODE READER is wanted (RFC 3977: MODE-READER),
// and sends it when it is or when the server does not say. A refusal of
// either is no error: the reader commands will tell.
void TLiteNNTP::SwitchToReaderMode() {
    std::vector<std::string> capabilities;
    bool listed = false;
    if (!ReadCapabilities(capabilities, listed))
        return;
    if (!listed ||
        std::find(capabilities.begin(), capabilities.end(), "MODE-READER") != capabilities.end())
        Ask("MODE READER");
}

// CAPABILITIES into capabilities, one trimmed line each ("COMPRESS
// DEFLATE"); listed tells whether the server answered with its list (101)
// at all. False when the connection failed or was stopped.
bool TLiteNNTP::ReadCapabilities(std::vector<std::string>& capabilities, bool& listed) {
    capabilities.clear();
    listed = false;
    if (!Ask("CAPABILITIES"))
        return false;
    if (replyCode_ != kCapabilitiesFollow)
        return true;
    listed = true;
    std::string_view line;
    socket_->TakeLine(line); // the status line
    for (;;) {
        while (socket_->TakeLine(line)) {
            if (line == ".")
                return true;
            capabilities.emplace_back(TrimBlanksAndControls(Unstuffed(line)));
        }
        if (ReadChunk() != ReadResult::Data)
            return false;
    }
}

// COMPRESS DEFLATE when the capabilities offer it ("COMPRESS DEFLATE", the
// algorithms being the words after the label). Sent alone, never with
// another command behind it: the server's answer decides how the next byte
// is read. False only when the connection failed.
bool TLiteNNTP::StartCompression() {
    std::vector<std::string> capabilities;
    bool listed = false;
    if (!ReadCapabilities(capabilities, listed))
        return false;
    const bool offered =
        std::any_of(capabilities.begin(), capabilities.end(), [](const std::string& capability) {
            std::string upper = capability;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return upper.rfind("COMPRESS ", 0) == 0 &&
                   (" " + upper + " ").find(" DEFLATE ") != std::string::npos;
        });
    if (!offered)
        return true;
    if (!Ask("COMPRESS DEFLATE"))
        return false;
    // 403 (could not start) and 502 (not now, e.g. already compressed)
    // leave the connection as it was.
    if (replyCode_ != kCompressionActive)
        return true;
    std::string_view line;
    socket_->TakeLine(line); // the status line; what follows is compressed
    if (socket_->StartCompression())
        return true;
    if (OnError)
        OnError(*this, ErrorTypes::etdConnect, socket_->CloseReason());
    return false;
}

bool TLiteNNTP::Compressed() const {
    return socket_->Compressed();
}

cTrafficCounts TLiteNNTP::Traffic() const {
    return socket_->Traffic();
}

// A stop before the reply's end leaves the rest of it on the wire, where
// the next command would take it for its own reply: the connection goes.
void TLiteNNTP::StopInMidReply() {
    Disconnect();
}

// Reads a fresh reply until its status line is complete, so that a status
// line split over two reads is judged whole; the line stays pending, with
// any data that came along. ReplyCode is its first four characters trimmed
// ("211 " gives "211").
bool TLiteNNTP::ReadStatusReply() {
    replyCode_.clear();
    socket_->DiscardPending();
    do {
        if (ReadChunk() != ReadResult::Data)
            return false;
    } while (!socket_->HasLine());
    replyCode_ = std::string(::ReplyCode(socket_->Pending()));
    return true;
}

void TLiteNNTP::RaiseMarker(std::string_view marker) {
    if (OnReadFromSocket)
        OnReadFromSocket(*this, marker);
}

bool TLiteNNTP::SelectGroup(const std::string& group) {
    // A line break in the name would smuggle a second command to the server.
    if (group.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        if (OnError)
            OnError(*this, ErrorTypes::etdSelectGroup, "Invalid group name: " + Shortened(group));
        return false;
    }
    if (!Ask("Group " + group) || !Accepted(Command::Group))
        return false;
    // "211 1234 3000 4233 alt.binaries.test": estimate, low, high.
    std::string_view line;
    socket_->TakeLine(line);
    const auto figures = ParseGroupReply(line);
    if (!figures)
        throw ENNTPFormatError("Malformed group reply: " + Shortened(line));
    totalMessages_ = figures->Total;
    messageLow_ = figures->Low;
    messageHigh_ = figures->High;
    return true;
}

bool TLiteNNTP::XOver(int64_t low, int64_t high, cPostsArray& posts) {
    malformedOverviews_ = strayOverviews_ = 0;
    overviewsCutOff_ = false;
    if (!Ask("XOver " + std::to_string(low) + "-" + std::to_string(high))) {
        if (!Cancelled())
            return false;
        posts.clear();
        return true;
    }
    cLoggingPause pause(logging_);
    if (!Accepted(Command::XOver))
        return false;
    return ReceiveOverviews(low, high, posts);
}

bool TLiteNNTP::SendXOverRequest(int64_t low, int64_t high) {
    return SendRequest("XOver " + std::to_string(low) + "-" + std::to_string(high));
}

bool TLiteNNTP::ReadXOverReply(int64_t low, int64_t high, cPostsArray& posts) {
    malformedOverviews_ = strayOverviews_ = 0;
    overviewsCutOff_ = false;
    if (requestsInFlight_ > 0)
        --requestsInFlight_;
    if (!ReadNextStatusReply()) {
        if (!Cancelled())
            return false;
        posts.clear();
        return true;
    }
    cLoggingPause pause(logging_);
    if (!Accepted(Command::XOver)) {
        std::string_view line;
        socket_->TakeLine(line); // a refusal is one line; the next reply follows it
        return false;
    }
    return ReceiveOverviews(low, high, posts);
}

// The lines of an accepted XOVER reply for low..high, its status line still
// pending. A sound reply holds at most one line per number of its range;
// past that count the server is out of step or hostile (a compressed
// stream of a few megabytes may inflate to gigabytes of valid lines), and
// the rest is not read.
bool TLiteNNTP::ReceiveOverviews(int64_t low, int64_t high, cPostsArray& posts) {
    RaiseMarker("[Message Overview]");
    std::string_view line;
    socket_->TakeLine(line); // the status line
    const int32_t zoneBias = GetLocalZoneBias();
    const int64_t mostLines = hz::CheckedRangeCount(low, high).value_or(0);
    int64_t count = 0;
    size_t stored = 0;
    for (;;) {
        while (socket_->TakeLine(line)) {
            if (line == ".")
                return true;
            if (count == mostLines) {
                overviewsCutOff_ = true;
                StopInMidReply();
                return true;
            }
            switch (StoreOverview(Unstuffed(line), ++count, low, high, stored, posts, zoneBias)) {
            case OverviewFate::Stored:
                ++stored;
                break;
            case OverviewFate::Malformed:
                ++malformedOverviews_;
                break;
            case OverviewFate::Stray:
                ++strayOverviews_;
                break;
            }
        }
        if (Cancelled()) {
            StopInMidReply();
            posts.resize(stored);
            return true;
        }
        switch (ReadChunk()) {
        case ReadResult::Data:
            break;
        case ReadResult::Cancelled:
            posts.resize(stored);
            return true;
        case ReadResult::TimedOut:
            return true; // what arrived is kept; the error has been raised
        case ReadResult::Closed:
            return false;
        }
    }
}

// "1234\tSubject\tFrom\tDate\t<id>\tReferences\tBytes\tLines[\tXref...]":
// the fields up to the seventh tab are read, the line count never. Nothing
// is stored for a line with fewer fields, without an article number, or
// numbered outside low..high. A byte count below 0 counts as 0, as one that
// is no 32-bit integer does.
TLiteNNTP::OverviewFate TLiteNNTP::StoreOverview(std::string_view line, int64_t count, int64_t low,
                                                 int64_t high, size_t index, cPostsArray& posts,
                                                 int32_t zoneBias) {
    std::array<std::string_view, 7> items;
    if (!SplitOverviewFields(line, items))
        return OverviewFate::Malformed;
    if (OnXOverProgress)
        OnXOverProgress(*this, count, items[1], items[2]);
    const auto number = TextToArticleNumber(items[0]);
    if (!number)
        return OverviewFate::Malformed;
    if (*number < low || *number > high)
        return OverviewFate::Stray;
    if (index >= posts.size())
        posts.resize(index + 1);
    cPost& post = posts[index];
    post.ArticleNo = *number;
    post.Subject.assign(items[1]);
    post.Author.assign(items[2]);
    post.DateTime = UnixDateStrToDateTime(items[3], zoneBias);
    post.Size = std::max(TextToInt(items[6]).value_or(0), 0);
    if (auto id = NormalizedMessageId(items[4]); id && items[4].front() == '<') {
        post.MessageId = std::move(*id);
    } else {
        post.MessageId.clear();
    }
    return OverviewFate::Stored;
}

bool TLiteNNTP::List(std::vector<std::string>& list) {
    if (!Ask("LIST") || !Accepted(Command::List))
        return false;
    RaiseMarker("[Group List follows]");
    cLoggingPause pause(logging_);
    list.clear();
    std::string_view line;
    socket_->TakeLine(line); // the status line
    int64_t count = 0;
    for (;;) {
        while (socket_->TakeLine(line)) {
            if (line == ".")
                return true;
            line = Unstuffed(line);
            list.emplace_back(line.substr(0, line.find(' ')));
            if (++count % 100 == 0 && OnListProgress)
                OnListProgress(*this, count);
        }
        if (ReadChunk() != ReadResult::Data)
            return false;
    }
}

bool TLiteNNTP::Body(int64_t number, std::FILE*& stream) {
    bool first = true;
    bool cancelled = false;
    const bool ok = BodyLines(
        number,
        [&stream, &first](std::string_view line) {
            if (stream == nullptr || (!first && std::fwrite("\r\n", 1, 2, stream) != 2) ||
                std::fwrite(line.data(), 1, line.size(), stream) != line.size())
                return false;
            first = false;
            return true;
        },
        cancelled);
    if (cancelled)
        return StopBody(stream);
    return ok && stream != nullptr && std::fflush(stream) == 0;
}

bool TLiteNNTP::BodyLines(int64_t number, const TBodyLineSink& onLine, bool& cancelled) {
    return RequestArticle(std::to_string(number), onLine, cancelled);
}

bool TLiteNNTP::BodyLinesById(const std::string& messageId, const TBodyLineSink& onLine,
                              bool& cancelled) {
    // The id comes from a file or a server: a space or a line break in it
    // would add words or a second command to the line sent.
    const auto id = NormalizedMessageId(messageId);
    if (!id) {
        cancelled = false;
        replyCode_.clear();
        lastError_ = "Invalid message-id: " + Shortened(messageId);
        if (OnError)
            OnError(*this, ErrorTypes::etdBody, lastError_);
        return false;
    }
    return RequestArticle(*id, onLine, cancelled);
}

// "ARTICLE " + a number or a message-id, the body handed over line by line.
bool TLiteNNTP::RequestArticle(const std::string& argument, const TBodyLineSink& onLine,
                               bool& cancelled) {
    cancelled = false;
    if (OnBeforeBody)
        OnBeforeBody(*this);
    if (!Ask("ARTICLE " + argument)) {
        cancelled = Cancelled();
        return cancelled;
    }
    if (!Accepted(Command::Article))
        return false;
    RaiseMarker("[Message body follows]");
    std::string_view line;
    socket_->TakeLine(line); // the status line
    return ReceiveBody(onLine, cancelled);
}

// Hands the article's lines over as they come: the header block is skipped
// up to its blank line, then the blanks and empty lines at the top of the
// body. The end is the line "." of the received text, so a body line "."
// (sent as "..") is delivered and a terminator split over two reads is
// still found.
bool TLiteNNTP::ReceiveBody(const TBodyLineSink& onLine, bool& cancelled, bool withHeader) {
    bool inHeader = withHeader;
    bool atBodyStart = true;
    bool sinkFailed = false;
    int64_t received = 0;
    std::string_view line;
    for (;;) {
        while (socket_->TakeLine(line)) {
            if (line == ".") {
                if (sinkFailed)
                    return false;
                if (OnAfterBody)
                    OnAfterBody(*this);
                return true;
            }
            line = Unstuffed(line);
            if (inHeader) {
                inHeader = !line.empty();
                continue;
            }
            if (atBodyStart) {
                while (!line.empty() && IsBlankOrControl(line.front()))
                    line.remove_prefix(1);
                if (line.empty())
                    continue;
                atBodyStart = false;
            }
            if (!sinkFailed && !onLine(line))
                sinkFailed = true;
        }
        if (Cancelled() && !sinkFailed) {
            StopInMidReply();
            cancelled = true;
            return true;
        }
        const bool counting = !inHeader;
        const ReadResult read = ReadChunk();
        if (read == ReadResult::Cancelled && !sinkFailed) {
            cancelled = true;
            return true;
        }
        if (read != ReadResult::Data)
            return false;
        if (counting) {
            received += static_cast<int64_t>(socket_->LastChunk().size());
            if (OnBodyProgress)
                OnBodyProgress(*this, received);
        }
    }
}

// What a stopped Body leaves: no stream, and a true result, so the caller
// tells a stop from a refusal by the stream alone.
bool TLiteNNTP::StopBody(std::FILE*& stream) {
    if (stream)
        std::fclose(stream);
    stream = nullptr;
    return true;
}

bool TLiteNNTP::SendBodyRequest(int64_t number) {
    std::string asked = std::to_string(number);
    if (!SendRequest("BODY " + asked))
        return false;
    bodiesAsked_.push_back(std::move(asked));
    return true;
}

// The first request of a pipeline drops what the last plain command left
// pending (its status line); after that, what is pending is the start of
// the next reply.
bool TLiteNNTP::SendRequest(const std::string& command) {
    if (requestsInFlight_ == 0)
        socket_->DiscardPending();
    if (!SendTextToSocket(command))
        return false;
    ++requestsInFlight_;
    return true;
}

bool TLiteNNTP::SendBodyRequestById(const std::string& messageId) {
    const auto id = NormalizedMessageId(messageId);
    if (!id) {
        replyCode_.clear();
        lastError_ = "Invalid message-id: " + Shortened(messageId);
        if (OnError)
            OnError(*this, ErrorTypes::etdBody, lastError_);
        return false;
    }
    if (!SendRequest("BODY " + *id))
        return false;
    bodiesAsked_.push_back(*id);
    return true;
}

// Like ReadStatusReply, but what is pending is kept: it is the start of
// this reply (and maybe of the ones after it).
bool TLiteNNTP::ReadNextStatusReply() {
    replyCode_.clear();
    while (!socket_->HasLine()) {
        if (ReadChunk() != ReadResult::Data)
            return false;
    }
    replyCode_ = std::string(::ReplyCode(socket_->Pending()));
    return true;
}

// The pending reply answers the request asked; when it does not, every
// reply after it is out of step too: the connection goes (a closed
// connection, as after a time-out), and LastError() says why.
bool TLiteNNTP::InStepWith(const std::string& asked) {
    const std::string_view pending = socket_->Pending();
    const std::string_view status = pending.substr(0, pending.find("\r\n"));
    if (ReplyAnswersRequest(status, asked))
        return true;
    lastError_ = "The reply does not answer the request for " + asked + ": " + Shortened(status);
    if (OnError)
        OnError(*this, ErrorTypes::etdBody, lastError_);
    Disconnect();
    return false;
}

bool TLiteNNTP::ReadBodyReply(const TBodyLineSink& onLine, bool& cancelled) {
    cancelled = false;
    if (requestsInFlight_ > 0)
        --requestsInFlight_;
    std::string asked;
    if (!bodiesAsked_.empty()) {
        asked = std::move(bodiesAsked_.front());
        bodiesAsked_.pop_front();
    }
    if (OnBeforeBody)
        OnBeforeBody(*this);
    // A time-out or a closed connection leaves the replies still to come
    // out of step with the requests: the connection goes, so Connected()
    // tells that case from a refusal.
    if (!ReadNextStatusReply()) {
        cancelled = Cancelled();
        if (!cancelled)
            Disconnect();
        return cancelled;
    }
    if (!asked.empty() && !InStepWith(asked))
        return false;
    std::string_view line;
    if (!Accepted(Command::Body)) {
        socket_->TakeLine(line); // a refusal is one line; the next reply follows it
        return false;
    }
    RaiseMarker("[Message body follows]");
    socket_->TakeLine(line); // the status line
    bool sinkRefused = false;
    const bool received = ReceiveBody(
        [&onLine, &sinkRefused](std::string_view text) {
            sinkRefused = !onLine(text);
            return !sinkRefused;
        },
        cancelled, false);
    if (!received && !sinkRefused)
        Disconnect();
    return received;
}
