#include "assembly/TChunkedXOver.h"

#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <thread>

namespace {

// "No articles in that range": a chunk that falls into a gap of the
// group. Within one XOVER over the whole range the gap would only give no
// lines, so the chunk is empty rather than refused.
bool IsEmptyRangeReply(const std::string& code) {
    constexpr std::string_view kNoArticleInRange = "423";
    constexpr std::string_view kNoCurrentArticle = "420";
    return code == kNoArticleInRange || code == kNoCurrentArticle;
}

constexpr std::string_view kOverviewFollows = "224";

} // namespace

TChunkedXOver::TChunkedXOver(TLiteNNTP& first, TConnectionOpener openConnection,
                             int32_t connections, int64_t chunkSize)
    : first_(first), openConnection_(std::move(openConnection)),
      connections_(std::max<int32_t>(1, connections)), chunkSize_(std::max<int64_t>(1, chunkSize)) {
}

TChunkedXOver::~TChunkedXOver() = default;

void TChunkedXOver::Cancel() {
    cancelled_ = true;
    if (early_)
        early_->Cancel();
    std::lock_guard lock(mutex_);
    for (TLiteNNTP* nntp : live_)
        nntp->SetCancelled(true);
}

TChunkedXOver::Result TChunkedXOver::Fetch(int64_t low, int64_t high, int64_t expected,
                                           cPostsArray& posts, const TProgress& onProgress,
                                           std::chrono::milliseconds interval) {
    posts.clear();
    return FetchInto(
        low, high, expected,
        [&posts](int64_t, int64_t, cPostsArray& chunk) {
            if (posts.empty()) {
                posts = std::move(chunk);
            } else {
                posts.insert(posts.end(), std::make_move_iterator(chunk.begin()),
                             std::make_move_iterator(chunk.end()));
            }
        },
        onProgress, interval);
}

TChunkedXOver::Result TChunkedXOver::FetchInto(int64_t low, int64_t high, int64_t expected,
                                               const TChunkSink& onChunk,
                                               const TProgress& onProgress,
                                               std::chrono::milliseconds interval) {
    chunks_.clear();
    nextWaiting_ = 0;
    handedOver_ = 0;
    if (high < low)
        return Result::Complete;
    const auto numbers = hz::CheckedRangeCount(low, high);
    if (!numbers) {
        errors_ = {"The article range " + std::to_string(low) + "-" + std::to_string(high) +
                   " is too large."};
        return Result::Failed;
    }
    // Chunks of about chunkSize_ overviews: in a group with gaps (expired
    // articles) a chunk spans more numbers, so that a sparse range does
    // not cost a command per few articles. They are made as they are
    // taken, so a huge range costs no memory up front.
    const auto span = static_cast<uint64_t>(*numbers);
    // Several chunks a connection, so that near the end no connection
    // idles while another still works through a whole one; not so small
    // that the commands cost more than they spare.
    const auto overviews = expected > 0 ? static_cast<uint64_t>(expected) : span;
    const uint64_t balanced =
        (overviews - 1) / (static_cast<uint64_t>(connections_) * kChunksPerConnection) + 1;
    const auto asked = static_cast<uint64_t>(chunkSize_);
    uint64_t numbersPerChunk =
        std::max(std::min(asked, balanced), std::min(asked, static_cast<uint64_t>(kSmallestChunk)));
    if (expected > 0 && span / static_cast<uint64_t>(expected) > 1) {
        const uint64_t sparseness = span / static_cast<uint64_t>(expected);
        numbersPerChunk = sparseness > static_cast<uint64_t>(INT64_MAX) / numbersPerChunk
                              ? static_cast<uint64_t>(INT64_MAX)
                              : numbersPerChunk * sparseness;
    }
    chunkSpan_ = static_cast<int64_t>(numbersPerChunk);
    nextLow_ = low;
    high_ = high;
    moreToMake_ = true;
    const uint64_t chunkCount = (span - 1) / numbersPerChunk + 1;

    const TLiteNNTP::TErrorEvent firstOnError = first_.OnError;
    const TLiteNNTP::TXOverProgressEvent firstOnProgress = first_.OnXOverProgress;
    const auto workers =
        static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(connections_), chunkCount));
    running_ = workers;
    std::vector<std::thread> threads;
    threads.emplace_back([this] { RunWorker(first_, false, false); });
    for (int32_t i = 1; i < workers; ++i) {
        threads.emplace_back([this, i] {
            // One opened early is used as it is; without it (none was
            // started, or its opening failed) the connection opens now.
            std::unique_ptr<TLiteNNTP> early =
                early_ ? early_->Take(static_cast<size_t>(i - 1)) : nullptr;
            if (early) {
                RunWorker(*early, true, false);
                return;
            }
            TLiteNNTP nntp;
            RunWorker(nntp, true, true);
        });
    }

    int64_t shown = 0;
    for (bool over = false; !over;) {
        {
            std::unique_lock lock(mutex_);
            over = changed_.wait_for(lock, interval, [this] { return running_ == 0; });
        }
        const int64_t lines = lines_.load(std::memory_order_relaxed);
        if (lines != shown && onProgress) {
            shown = lines;
            onProgress(lines);
        }
        HandOver(onChunk, false);
    }
    for (std::thread& thread : threads)
        thread.join();
    first_.OnError = firstOnError;
    first_.OnXOverProgress = firstOnProgress;

    HandOver(onChunk, !failed_);
    if (failed_)
        return failure_;
    return cancelled_ ? Result::Cancelled : Result::Complete;
}

// One connection's life: opened (unless it is the first), then chunks until
// none is left, reopened after a drop.
void TChunkedXOver::RunWorker(TLiteNNTP& nntp, bool extra, bool needsOpen) {
    std::vector<std::string> errors;
    int64_t attemptLines = 0;
    nntp.OnError = [&errors](TLiteNNTP&, ErrorTypes, const std::string& text) {
        errors.push_back(text);
    };
    nntp.OnXOverProgress = [this, &attemptLines](TLiteNNTP&, int64_t line, std::string_view,
                                                 std::string_view) {
        attemptLines = line;
        lines_.fetch_add(1, std::memory_order_relaxed);
    };
    {
        std::lock_guard lock(mutex_);
        live_.push_back(&nntp);
        if (cancelled_)
            nntp.SetCancelled(true);
    }
    try {
        const bool opened = !needsOpen || (HasWaitingChunk() && openConnection_(nntp));
        if (opened) {
            {
                std::lock_guard lock(mutex_);
                ++connectionsUsed_;
            }
            Work(nntp, errors, attemptLines);
        }
    } catch (const std::exception& e) {
        Fail(Result::Failed, {e.what()});
    } catch (...) {
        Fail(Result::Failed, {"Unknown failure while fetching overviews."});
    }
    {
        std::lock_guard lock(mutex_);
        live_.erase(std::find(live_.begin(), live_.end(), &nntp));
        if (extra)
            traffic_ += nntp.Traffic();
        // The last connection gone with chunks still missing (every reopen
        // failed): its errors say why.
        if (--running_ == 0 && !failed_ && !cancelled_ &&
            (moreToMake_ || std::any_of(chunks_.begin(), chunks_.end(), [](const cChunk& c) {
                 return c.State != ChunkState::Done;
             }))) {
            failed_ = true;
            failure_ = Result::Failed;
            errors_ = errors;
        }
    }
    changed_.notify_all();
    nntp.OnError = nullptr;
    nntp.OnXOverProgress = nullptr;
}

// The next chunk's request goes out before the reply to the one in hand is
// read, so the connection does not idle for a round trip and the server's
// making of the reply between chunks.
void TChunkedXOver::Work(TLiteNNTP& nntp, std::vector<std::string>& errors, int64_t& attemptLines) {
    size_t index = 0;
    if (!TakeChunk(index))
        return;
    SendChunkRequest(nntp, index);
    for (;;) {
        size_t next = 0;
        const bool haveNext = TakeChunk(next);
        if (haveNext)
            SendChunkRequest(nntp, next);
        if (FetchChunk(nntp, index, errors, attemptLines) == ChunkOutcome::Kept) {
            if (!haveNext)
                return;
            index = next;
            continue;
        }
        // The connection is gone or out of step, and the request sent ahead
        // with it: the reply read next would not be that request's.
        if (haveNext)
            GiveBack(next);
        {
            std::lock_guard lock(mutex_);
            traffic_ += nntp.Traffic();
        }
        nntp.Disconnect();
        if (cancelled_ || Stopping() || !HasWaitingChunk())
            return;
        errors.clear();
        if (!openConnection_(nntp) || !TakeChunk(index))
            return;
        SendChunkRequest(nntp, index);
    }
}

// A failed write shows when the reply is read.
void TChunkedXOver::SendChunkRequest(TLiteNNTP& nntp, size_t index) {
    int64_t low = 0;
    int64_t high = 0;
    {
        std::lock_guard lock(mutex_);
        low = chunks_[index].Low;
        high = chunks_[index].High;
    }
    nntp.SendXOverRequest(low, high);
}

// A chunk whose request was lost unanswered: another try, not counted.
void TChunkedXOver::GiveBack(size_t index) {
    std::lock_guard lock(mutex_);
    chunks_[index].State = ChunkState::Waiting;
    nextWaiting_ = std::min(nextWaiting_, index);
}

bool TChunkedXOver::HasWaitingChunk() {
    std::lock_guard lock(mutex_);
    return !failed_ && !cancelled_ && (moreToMake_ || FindWaiting() != chunks_.size());
}

bool TChunkedXOver::Stopping() {
    std::lock_guard lock(mutex_);
    return failed_;
}

bool TChunkedXOver::TakeChunk(size_t& index) {
    std::lock_guard lock(mutex_);
    if (cancelled_ || failed_)
        return false;
    index = FindWaiting();
    if (index == chunks_.size()) {
        if (!moreToMake_)
            return false;
        cChunk chunk;
        chunk.Low = nextLow_;
        // nextLow_..high_ lies within the range Fetch counted, so its count
        // fits, and so does a chunk's end below high_.
        const int64_t remaining = hz::CheckedRangeCount(nextLow_, high_).value_or(1);
        chunk.High = remaining <= chunkSpan_ ? high_ : nextLow_ + (chunkSpan_ - 1);
        moreToMake_ = chunk.High != high_;
        nextLow_ = moreToMake_ ? chunk.High + 1 : high_;
        chunks_.push_back(std::move(chunk));
    }
    chunks_[index].State = ChunkState::Running;
    return true;
}

// The lowest Waiting chunk, or chunks_.size() when there is none.
size_t TChunkedXOver::FindWaiting() {
    while (nextWaiting_ < chunks_.size() && chunks_[nextWaiting_].State != ChunkState::Waiting)
        ++nextWaiting_;
    return nextWaiting_;
}

// The reply to a chunk's XOVER, its request sent.
TChunkedXOver::ChunkOutcome TChunkedXOver::FetchChunk(TLiteNNTP& nntp, size_t index,
                                                      std::vector<std::string>& errors,
                                                      int64_t& attemptLines) {
    int64_t low = 0;
    int64_t high = 0;
    {
        std::lock_guard lock(mutex_);
        low = chunks_[index].Low;
        high = chunks_[index].High;
    }
    errors.clear();
    attemptLines = 0;
    cPostsArray posts;
    // A chunk of a sparse group spans more numbers than it holds overviews.
    const int64_t numbers = hz::CheckedRangeCount(low, high).value_or(1);
    posts.reserve(static_cast<size_t>(std::min<int64_t>(numbers, chunkSize_)));
    const bool ok = nntp.ReadXOverReply(low, high, posts);
    const std::string code = nntp.ReplyCode();
    // Overviews of other articles only: the answer to another request.
    const bool outOfStep = ok && posts.empty() && nntp.StrayOverviews() > 0;

    std::unique_lock lock(mutex_);
    cChunk& chunk = chunks_[index];
    if (cancelled_) {
        chunk.Posts = std::move(posts);
        chunk.State = ChunkState::Partial;
        return ChunkOutcome::Kept;
    }
    if (!outOfStep && ((ok && errors.empty()) || (!ok && IsEmptyRangeReply(code)))) {
        chunk.Posts = std::move(posts);
        chunk.State = ChunkState::Done;
        if (ok) {
            malformed_ += nntp.MalformedOverviews();
            stray_ += nntp.StrayOverviews();
            cutOff_ += nntp.OverviewsCutOff() ? 1 : 0;
        }
        return nntp.Connected() ? ChunkOutcome::Kept : ChunkOutcome::KeptReopen;
    }
    if (!ok && !code.empty() && code != kOverviewFollows) {
        lock.unlock();
        Fail(Result::Refused, std::move(errors));
        return ChunkOutcome::Kept;
    }
    if (outOfStep)
        errors.assign(1, "The server's reply to XOVER " + std::to_string(low) + "-" +
                             std::to_string(high) +
                             " holds only other articles: its replies are out of step with "
                             "the requests.");
    // Dropped, timed out with part of the reply, or out of step: the lines
    // of this try no longer count, and the chunk goes back to be fetched
    // again.
    lines_.fetch_sub(attemptLines, std::memory_order_relaxed);
    chunk.State = ChunkState::Waiting;
    if (++chunk.Tries >= kMaxTries) {
        lock.unlock();
        Fail(Result::Failed, std::move(errors));
        return ChunkOutcome::AskAgain;
    }
    nextWaiting_ = std::min(nextWaiting_, index);
    return ChunkOutcome::AskAgain;
}

void TChunkedXOver::Fail(Result result, std::vector<std::string> errors) {
    std::lock_guard lock(mutex_);
    if (failed_)
        return;
    failed_ = true;
    failure_ = result;
    errors_ = std::move(errors);
}

// The chunks in article order up to the first one that is missing; a chunk
// cut short by Cancel still gives what it received (once every worker has
// ended). The sink runs without the lock: the workers go on meanwhile.
void TChunkedXOver::HandOver(const TChunkSink& onChunk, bool finished) {
    for (;;) {
        int64_t low = 0;
        int64_t high = 0;
        bool nothing = false;
        cPostsArray posts;
        {
            std::lock_guard lock(mutex_);
            if (handedOver_ >= chunks_.size())
                return;
            cChunk& chunk = chunks_[handedOver_];
            const bool partial = chunk.State == ChunkState::Partial;
            if (chunk.State != ChunkState::Done && !(partial && finished))
                return;
            low = chunk.Low;
            // A cut chunk reaches as far as its last record (inside the
            // chunk, as every record is); one cut before its first has none.
            nothing = partial && chunk.Posts.empty();
            high = partial && !nothing ? chunk.Posts.back().ArticleNo : chunk.High;
            posts = std::move(chunk.Posts);
            cPostsArray().swap(chunk.Posts);
            // Nothing above a cut chunk can join the range without a gap.
            handedOver_ = partial ? chunks_.size() : handedOver_ + 1;
        }
        if (!nothing)
            onChunk(low, high, posts);
    }
}
