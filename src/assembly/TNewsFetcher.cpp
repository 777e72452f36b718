#include "assembly/TNewsFetcher.h"

#include "assembly/CacheSummaryText.h"
#include "assembly/CachedAssembly.h"
#include "assembly/TBinaryAssembler.h"
#include "assembly/TChunkedXOver.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/THeaderCache.h"
#include "store/TServerStore.h"
#include "util/CheckedArithmetic.h"
#include "util/Utils.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// Overview records reserved before the first line arrives: enough for a
// usual fetch without regrowing, small whatever count the server claims.
constexpr int64_t kInitialPostReservation = 65536;

bool ByArticleNo(const cPost& a, const cPost& b) {
    return a.ArticleNo < b.ArticleNo;
}

} // namespace

TNewsFetcher::TNewsFetcher(const TServerStore& store, std::string serverName, std::string groupName,
                           IFetchSurroundings& surroundings)
    : store_(store), serverName_(std::move(serverName)), groupName_(std::move(groupName)),
      surroundings_(surroundings) {}

TNewsFetcher::~TNewsFetcher() {
    Wait();
}

void TNewsFetcher::OnCancelRequested() {
    cancelled_ = true;
    std::lock_guard lock(nntpMutex_);
    if (nntp_) {
        nntp_->SetCancelled(true);
    }
    if (early_) {
        early_->Cancel();
    }
    if (chunked_) {
        chunked_->Cancel();
    }
}

void TNewsFetcher::Execute() {
    try {
        surroundings_.EnableMainControls(false);
        // Cancelled starts out clear when the fetcher is made; clearing it
        // here would lose a Stop pressed as soon as the controls changed.
        {
            auto nntp = std::make_unique<TLiteNNTP>();
            nntp->OnXOverProgress = [this](TLiteNNTP&, int64_t line, std::string_view,
                                           std::string_view) { OnXOverProgress(line); };
            nntp->OnError = [this](TLiteNNTP&, ErrorTypes, const std::string& text) {
                if (holdConnectError_) {
                    connectError_ = text;
                } else {
                    ReportStatus(text, true);
                }
            };
            std::lock_guard lock(nntpMutex_);
            nntp->SetCancelled(cancelled_);
            nntp_ = std::move(nntp);
        }
        if (showCachedOnly_) {
            ShowCached();
        } else {
            RunSteps();
        }
    } catch (const std::exception& e) {
        // A malformed group reply gets here (XOVER's own failures are
        // reported by the run); say what it was rather than end silently.
        try {
            ReportStatus(e.what(), true);
        } catch (...) {
        }
    } catch (...) {
    }
    // Whatever path the run took: the list is released, the controls come
    // back and the connection goes.
    try {
        if (listUpdating_) {
            EndListUpdate();
        }
        surroundings_.EnableMainControls(true);
    } catch (...) {
    }
    DropEarlyConnections();
    cachedPosts_ = cache_ ? static_cast<int64_t>(cache_->Count()) : 0;
    cache_ = nullptr;
    ownCache_.reset();
    std::lock_guard lock(nntpMutex_);
    if (nntp_) {
        traffic_ = chunkTraffic_;
        traffic_ += nntp_->Traffic();
    }
    nntp_.reset();
}

// The run: settings, connect, select the group, read the fetch limit, one
// XOVER, assemble, disconnect, summary. A failure before the XOVER ends the
// run with its text (as an error where the user must see it) and leaves the
// list as it was. From the XOVER on, the list is held in its update state;
// every path releases it exactly once (the failure paths right after their
// text, the normal path after disconnecting). Stop ends the connect or the
// group selection at once, with " Cancelled" and no error; during the XOVER
// it ends the transfer early, the overviews received so far are still
// assembled and the summary says the fetch was stopped; during the
// assembly it ends that too, keeping the rows made so far, with " Cancelled".
void TNewsFetcher::RunSteps() {
    TLiteNNTP& nntp = *nntp_;
    traffic_ = chunkTraffic_ = {};
    connectionsUsed_ = 0;
    if (!ConfigureNNTPFromServer(store_, serverName_, nntp)) {
        ReportStatus("Server '" + serverName_ +
                         "' has missing/invalid settings, fetch headers aborted.",
                     true);
        return;
    }
    ReportStatus("Connecting...");
    nntp.SetAskCompression(compression_);
    connectError_.clear();
    holdConnectError_ = true;
    const bool connected = nntp.Connect();
    holdConnectError_ = false;
    if (cancelled_) {
        ReportStatus("Cancelled");
        return;
    }
    if (!connected) {
        // "Could not connect to server! Connection refused"
        ReportStatus(connectError_.empty() ? std::string("Could not connect to server!")
                                           : "Could not connect to server! " + connectError_,
                     true);
        return;
    }
    StartEarlyConnections();
    ReportStatus("Selecting group " + Quoted(groupName_));
    const bool selected = nntp.SelectGroup(groupName_);
    if (cancelled_) {
        ReportStatus("Cancelled");
        return;
    }
    if (!selected) {
        return; // the error event has shown the server's reply
    }
    const cServerSettings limit = store_.ReadServerSettings(serverName_);
    totalMessages_ = nntp.TotalMessages();
    fetchLimit_ = limit.FetchLimit;
    serverConnections_ = cServerSettings::ClampConnections(limit.Connections);
    fetchCount_ =
        fetchLimit_ ? std::min<int64_t>(limit.FetchCount, totalMessages_) : totalMessages_;
    if (!AcceptGroupRange()) {
        return;
    }

    OpenCache();
    const bool fetched = FetchOverviews();
    DropEarlyConnections();
    if (!fetched) {
        return;
    }
    Assemble();
}

// A group fetched for the first time is fetched whole, in chunks over every
// connection: the others open while the first connects and selects the
// group. A fetch that builds on a cache asks for little, and opens more
// connections only when it needs them.
void TNewsFetcher::StartEarlyConnections() {
    const int32_t connections = cServerSettings::ClampConnections(
        connections_ > 0 ? connections_ : store_.ReadServerSettings(serverName_).Connections);
    const bool firstFetch = givenCache_ ? givenCache_->High() == 0
                                        : !store_.IsSubscribed(serverName_, groupName_) ||
                                              !std::filesystem::exists(THeaderCache::FileIn(
                                                  store_.GetGroupFolder(serverName_, groupName_)));
    if (connections <= 1 || !firstFetch) {
        return;
    }
    auto early = std::make_unique<TEarlyConnections>(
        connections - 1, [this](TLiteNNTP& nntp) { return OpenExtraConnection(nntp); });
    std::lock_guard lock(nntpMutex_);
    if (cancelled_) {
        early->Cancel();
    }
    early_ = std::move(early);
}

// A group reply whose range (or count) is larger than any server's: with
// the fetch limit off it is a bad reply, since asking for all of it would
// never end; with the limit on only the newest FetchCount articles are
// asked for anyway, and the user hears that the rest was left.
bool TNewsFetcher::AcceptGroupRange() {
    const TLiteNNTP& nntp = *nntp_;
    const int64_t numbers =
        hz::CheckedRangeCount(nntp.MessageLow(), nntp.MessageHigh()).value_or(0);
    const int64_t claimed = std::max(numbers, totalMessages_);
    if (claimed <= kLargestArticleRange) {
        return true;
    }
    char text[256];
    if (!fetchLimit_) {
        std::snprintf(text, sizeof text,
                      "Bad group reply: a range of %lld articles is larger than any server's; "
                      "turn the fetch limit on to fetch the newest of them.",
                      static_cast<long long>(claimed));
        ReportStatus(text, true);
        return false;
    }
    std::snprintf(text, sizeof text,
                  "The group's range of %lld articles is larger than any server's; only the "
                  "newest %lld are fetched.",
                  static_cast<long long>(claimed), static_cast<long long>(fetchCount_));
    ReportStatus(text);
    return true;
}

// Those nobody took are closed.
void TNewsFetcher::DropEarlyConnections() {
    std::unique_ptr<TEarlyConnections> early;
    {
        std::lock_guard lock(nntpMutex_);
        early = std::move(early_);
    }
}

// The cached rows alone, without a connection: what the list shows as
// soon as a group is chosen. The range is the one a fetch would show.
void TNewsFetcher::ShowCached() {
    ReportStatus("Reading header cache...");
    OpenCache();
    const THeaderCache& cache = *cache_;
    const cServerSettings settings = store_.ReadServerSettings(serverName_);
    int64_t low = cache.Low();
    if (settings.FetchLimit) {
        low =
            std::max(low, hz::CheckedSub<int64_t>(cache.High(), settings.FetchCount).value_or(low));
    }
    BeginListUpdate();
    TBinaryAssembler assembler(surroundings_, 256, &cancelled_);
    assembler.KeepIncomplete(keepIncomplete_);
    int64_t posts = 0;
    const bool ok = AssembleCached(low, assembler, posts);
    rowsDisplayed_ = assembler.RowsAppended() - assembler.IncompleteRowsAppended();
    EndListUpdate();
    if (!ok) {
        ReportStatus(AssemblyFailureText(assembler.FailureMessage()), true);
    } else if (assembler.Stopped()) {
        ReportStatus("Cancelled");
    } else {
        ReportStatus(CacheSummaryText(cache.Count(), cache.NewestDate(), NowAsDateTime()) + ".");
    }
    KeepLastAssembly();
}

void TNewsFetcher::OpenCache() {
    cacheWriteReported_ = false;
    if (givenCache_) {
        cache_ = givenCache_;
        return;
    }
    // A group that is not subscribed has no folder, and making one would
    // subscribe it: its overviews are kept for this run only.
    if (!store_.IsSubscribed(serverName_, groupName_)) {
        ownCache_ = THeaderCache::InMemory();
        ownCache_->Open();
        cache_ = ownCache_.get();
        return;
    }
    ownCache_ =
        THeaderCache::ForFile(THeaderCache::FileIn(store_.GetGroupFolder(serverName_, groupName_)));
    const THeaderCache::eOpenResult opened = ownCache_->Open();
    cache_ = ownCache_.get();
    // Started anew, working in memory, or a torn tail cut off: the fetch
    // goes on (asking again for what was lost), and the user hears why.
    if (!cache_->Message().empty()) {
        ReportCacheProblem(cache_->Message());
    }
    cacheWriteReported_ = opened == THeaderCache::eOpenResult::Unusable;
}

// What the server is asked for, given the cache: the cache first loses
// what cannot be joined to the range now wanted (low..serverHigh), then
// the range is what the cache lacks of it: the new articles above it and,
// when low reaches below it (the limit was raised or turned off), the
// older ones.
std::vector<TNewsFetcher::cRange> TNewsFetcher::RangesToAsk(int64_t serverLow, int64_t serverHigh,
                                                            int64_t low) {
    THeaderCache& cache = *cache_;
    if (cache.High() != 0) {
        // The server's high mark below the cache's (the group was made
        // anew), or a cache that ends before the wanted range starts: a
        // range with a gap cannot be cached.
        const auto above = hz::CheckedAdd<int64_t>(cache.High(), 1);
        if (cache.High() > serverHigh || !above || *above < low) {
            CheckCacheWrite(cache.Clear());
        } else if (cache.Low() < serverLow) {
            // Expired on the server.
            CheckCacheWrite(cache.DropBelow(serverLow));
        }
    }
    incremental_ = cache.High() != 0;
    std::vector<cRange> ranges;
    if (serverHigh < low) {
        return ranges;
    }
    if (!incremental_) {
        ranges.push_back({low, serverHigh, false});
        return ranges;
    }
    // cache.High() < serverHigh and low < cache.Low(): neither step leaves
    // the range of int64_t.
    if (cache.High() < serverHigh) {
        ranges.push_back({std::max(cache.High() + 1, low), serverHigh, false});
    }
    if (low < cache.Low()) {
        ranges.push_back({low, cache.Low() - 1, true});
    }
    return ranges;
}

void TNewsFetcher::AddToCache(int64_t low, int64_t high, cPostsArray& posts) {
    overviewsReceived_ += static_cast<int64_t>(posts.size());
    // A server may list a range out of order; the cache takes it ascending.
    if (!std::is_sorted(posts.begin(), posts.end(), ByArticleNo)) {
        std::stable_sort(posts.begin(), posts.end(), ByArticleNo);
    }
    CheckCacheWrite(cache_->AddMoved(low, high, std::move(posts)));
}

// A failed write keeps the posts in memory, so the fetch goes on; the user
// is told once per run.
void TNewsFetcher::CheckCacheWrite(bool written) {
    if (!written && !cacheWriteReported_) {
        cacheWriteReported_ = true;
        ReportCacheProblem(cache_->Message());
    }
}

void TNewsFetcher::ReportCacheProblem(const std::string& text) {
    FlushLineProgress();
    surroundings_.ShowCacheProblem(" " + OneLine(text));
}

bool TNewsFetcher::FetchOverviews() {
    BeginListUpdate();
    ReportStatus("Fetching headers...");

    // The latest fetchCount_ articles up to high (count + 1 numbers, as the
    // range has always been reckoned), but never below the group's low mark:
    // the server's estimate may exceed its own range ("211 5 10 1 g"). A
    // range that runs backwards is an empty group and is not asked for.
    TLiteNNTP& nntp = *nntp_;
    const int64_t high = nntp.MessageHigh();
    const int64_t serverLow = nntp.MessageLow();
    int64_t low = serverLow;
    if (fetchLimit_) {
        low = std::max(low, hz::CheckedSub(high, fetchCount_).value_or(low));
    }
    if (high < low) {
        fetchCount_ = 0;
    }
    listLow_ = low;
    const std::vector<cRange> ranges = RangesToAsk(serverLow, high, low);
    // With a cache to build on, the bar and the texts count what is asked.
    askedCount_ = 0;
    for (const cRange& range : ranges) {
        const auto sum = hz::CheckedAdd(
            askedCount_, hz::CheckedRangeCount(range.Low, range.High).value_or(INT64_MAX));
        askedCount_ = std::min(totalMessages_, sum.value_or(INT64_MAX));
    }
    progressMaximum_ = static_cast<double>(incremental_  ? askedCount_
                                           : fetchLimit_ ? fetchCount_
                                                         : totalMessages_);
    progressLine_ = 0;
    progressBase_ = 0;
    progressPending_ = false;
    overviewsReceived_ = 0;
    malformedOverviews_ = 0;
    strayOverviews_ = 0;
    cutOffReplies_ = 0;
    surroundings_.ShowProgress({true, 0, progressMaximum_});

    bool ok = true;
    try {
        for (const cRange& range : ranges) {
            if (cancelled_) {
                break;
            }
            ok = FetchRange(range);
            progressBase_ = progressLine_;
            if (!ok) {
                break;
            }
        }
    } catch (const std::exception& e) {
        FlushLineProgress();
        ReportStatus("While performing XOVER: '" + std::string(e.what()) + "'");
        surroundings_.ShowProgress({false, static_cast<double>(progressLine_), progressMaximum_});
        EndListUpdate();
        return false;
    }
    stoppedInTransfer_ = cancelled_;
    FlushLineProgress();
    if (!ok) {
        ReportStatus("XOver unsuccessful -- aborting...", true);
        surroundings_.ShowProgress({false, static_cast<double>(progressLine_), progressMaximum_});
        EndListUpdate();
        return false;
    }
    surroundings_.ShowProgress({false, static_cast<double>(progressLine_), progressMaximum_});
    ReportStatus("Headers fetched, sorting...");
    return true;
}

// One range, in one XOVER or in chunks over several connections, into the
// cache. A stopped transfer keeps what arrived without a gap, as far as it
// joins the cache.
bool TNewsFetcher::FetchRange(const cRange& range) {
    const int32_t connections =
        cServerSettings::ClampConnections(connections_ > 0 ? connections_ : serverConnections_);
    const int64_t numbers = hz::CheckedRangeCount(range.Low, range.High).value_or(INT64_MAX);
    if (numbers > chunkSize_ && connections > 1) {
        return FetchInChunks(range, connections);
    }
    TLiteNNTP& nntp = *nntp_;
    connectionsUsed_ = std::max(connectionsUsed_, 1);
    // An earlier range's reply cut off for its length closed the connection.
    if (!nntp.Connected() && !OpenExtraConnection(nntp)) {
        return false;
    }
    // The array grows as lines arrive: the counts come from the server and
    // may be anything, so they only bound the first reservation.
    cPostsArray posts;
    posts.reserve(static_cast<size_t>(std::min(numbers, kInitialPostReservation)));
    const bool ok = nntp.XOver(range.Low, range.High, posts);
    malformedOverviews_ += nntp.MalformedOverviews();
    strayOverviews_ += nntp.StrayOverviews();
    cutOffReplies_ += nntp.OverviewsCutOff() ? 1 : 0;
    if (!ok) {
        return false;
    }
    // A reply cut off for its length closed the connection; what it held
    // of the range is kept like a stopped one's.
    if (!cancelled_ && !nntp.OverviewsCutOff()) {
        AddToCache(range.Low, range.High, posts);
    } else if (!range.Older && !posts.empty()) {
        const int64_t last = std::max_element(posts.begin(), posts.end(), ByArticleNo)->ArticleNo;
        AddToCache(range.Low, last, posts);
    }
    return true;
}

// The range over several connections; the same texts as one XOVER, the
// errors that failed it shown once the connections are done. Chunks of new
// articles join the cache as they arrive; older ones only all together, as
// they join it at their top.
bool TNewsFetcher::FetchInChunks(const cRange& range, int32_t connections) {
    TChunkedXOver chunks(
        *nntp_, [this](TLiteNNTP& nntp) { return OpenExtraConnection(nntp); }, connections,
        chunkSize_);
    {
        std::lock_guard lock(nntpMutex_);
        chunks.UseEarlyConnections(early_.get());
        chunked_ = &chunks;
        if (cancelled_) {
            chunks.Cancel();
        }
    }
    cPostsArray older;
    const int64_t expected =
        std::min(hz::CheckedRangeCount(range.Low, range.High).value_or(INT64_MAX),
                 std::max<int64_t>(fetchLimit_ ? fetchCount_ : totalMessages_, 0));
    const TChunkedXOver::Result result = chunks.FetchInto(
        range.Low, range.High, expected,
        [this, &range, &older](int64_t low, int64_t high, cPostsArray& posts) {
            if (!range.Older) {
                AddToCache(low, high, posts);
            } else if (older.empty()) {
                older = std::move(posts);
            } else {
                older.insert(older.end(), std::make_move_iterator(posts.begin()),
                             std::make_move_iterator(posts.end()));
            }
        },
        [this](int64_t lines) {
            progressLine_ = hz::CheckedAdd(progressBase_, lines).value_or(INT64_MAX);
            SendLineProgress();
        },
        kProgressInterval);
    {
        std::lock_guard lock(nntpMutex_);
        chunked_ = nullptr;
    }
    if (range.Older && result == TChunkedXOver::Result::Complete) {
        AddToCache(range.Low, range.High, older);
    }
    malformedOverviews_ += chunks.MalformedOverviews();
    strayOverviews_ += chunks.StrayOverviews();
    cutOffReplies_ += chunks.CutOffReplies();
    connectionsUsed_ = std::max(connectionsUsed_, chunks.ConnectionsUsed());
    chunkTraffic_ += chunks.Traffic();
    if (result == TChunkedXOver::Result::Refused || result == TChunkedXOver::Result::Failed) {
        for (const std::string& error : chunks.Errors()) {
            ReportStatus(error, true);
        }
        return false;
    }
    return true;
}

// One more connection of this fetch, in the group; its errors stay with
// the chunk fetch, which decides what the user sees.
bool TNewsFetcher::OpenExtraConnection(TLiteNNTP& nntp) {
    if (!ConfigureNNTPFromServer(store_, serverName_, nntp)) {
        return false;
    }
    nntp.SetAskCompression(compression_);
    return nntp.Connect() && nntp.SelectGroup(groupName_);
}

void TNewsFetcher::Assemble() {
    // A Stop that cut the XOVER short leaves what arrived to be assembled
    // whole; one pressed after the transfer ends the assembly.
    TBinaryAssembler assembler(surroundings_, 256, stoppedInTransfer_ ? nullptr : &cancelled_);
    assembler.KeepIncomplete(keepIncomplete_);
    int64_t assembled = 0;
    const bool ok = AssembleCached(listLow_, assembler, assembled);
    rowsDisplayed_ = assembler.RowsAppended() - assembler.IncompleteRowsAppended();
    const auto received = static_cast<long long>(assembled);
    if (ok && assembler.Stopped()) {
        // The rows completed so far stay in the list.
        nntp_->Disconnect();
        EndListUpdate();
        ReportStatus("Cancelled");
        return;
    }
    if (!ok) {
        ReportStatus(AssemblyFailureText(assembler.FailureMessage()), true);
        EndListUpdate();
        return;
    }
    nntp_->Disconnect();
    EndListUpdate();
    surroundings_.FocusList();
    char text[192];
    if (cancelled_) {
        // Stopped during the XOVER: what arrived was assembled, and the
        // user should see that it was not the whole range.
        std::snprintf(text, sizeof text, "Stopped: %lld of %lld posts processed, %lld displayed",
                      received, static_cast<long long>(fetchCount_),
                      static_cast<long long>(rowsDisplayed_));
    } else {
        std::snprintf(text, sizeof text, "%lld posts processed, %lld displayed",
                      static_cast<long long>(fetchCount_), static_cast<long long>(rowsDisplayed_));
    }
    ReportStatus(std::string(text) + SkippedOverviewsText() + ".");
    KeepLastAssembly();
}

// The cached posts from article low up, in article order: cached and new
// ones alike, so the rows are those of one XOVER over the range.
bool TNewsFetcher::AssembleCached(int64_t low, TBinaryAssembler& assembler, int64_t& posts) {
    lastAssembly_ = AssembleFromCache(*cache_, low, assembler);
    posts = lastAssembly_.Posts;
    return lastAssembly_.Ok;
}

void TNewsFetcher::KeepLastAssembly() {
    CheckCacheWrite(KeepAssembly(*cache_, lastAssembly_));
    lastAssembly_ = {};
}

void TNewsFetcher::ReportStatus(const std::string& text, bool isError) {
    // A line's progress still waiting must not appear after a later text.
    FlushLineProgress();
    // A server's reply comes with its CR LF, which would make the status
    // bar two lines high and put a blank line into the message box.
    surroundings_.ShowStatus(" " + OneLine(text), isError);
}

void TNewsFetcher::BeginListUpdate() {
    surroundings_.BeginListUpdate();
    listUpdating_ = true;
}

void TNewsFetcher::EndListUpdate() {
    listUpdating_ = false;
    surroundings_.EndListUpdate();
}

// What the summary adds about overview lines that were not kept: those
// without the fields of an overview, those numbered outside the range
// asked for, and replies longer than their range.
std::string TNewsFetcher::SkippedOverviewsText() const {
    std::string text;
    const auto count = [&text](int64_t n, const char* one, const char* many) {
        if (n > 0) {
            text += ", " + std::to_string(n) + " " + (n == 1 ? one : many);
        }
    };
    count(malformedOverviews_, "malformed overview skipped", "malformed overviews skipped");
    count(strayOverviews_, "overview outside the range asked for dropped",
          "overviews outside the range asked for dropped");
    count(cutOffReplies_, "reply longer than its range cut off",
          "replies longer than their range cut off");
    return text;
}

void TNewsFetcher::OnXOverProgress(int64_t line) {
    progressLine_ = hz::CheckedAdd(progressBase_, line).value_or(INT64_MAX);
    progressPending_ = true;
    // The clock is read on every 16th line only; the first line shows at once.
    if (line == 1 || ((line & 15) == 0 &&
                      std::chrono::steady_clock::now() - progressSentAt_ >= kProgressInterval)) {
        SendLineProgress();
    }
}

void TNewsFetcher::FlushLineProgress() {
    if (progressPending_) {
        SendLineProgress();
    }
}

void TNewsFetcher::SendLineProgress() {
    progressPending_ = false;
    progressSentAt_ = std::chrono::steady_clock::now();
    surroundings_.ShowProgress({true, static_cast<double>(progressLine_), progressMaximum_});
    surroundings_.ShowStatus(" " + LineStatusText(progressLine_), false);
}

std::string TNewsFetcher::LineStatusText(int64_t line) const {
    char text[160];
    const auto shown = static_cast<long long>(line);
    if (incremental_) {
        std::snprintf(text, sizeof text, "Fetching new headers (%lld/%lld)...", shown,
                      static_cast<long long>(askedCount_));
    } else if (fetchLimit_) {
        std::snprintf(text, sizeof text, "Fetching %lld of the latest %lld posts (%lld total)...",
                      shown, static_cast<long long>(fetchCount_),
                      static_cast<long long>(totalMessages_));
    } else {
        std::snprintf(text, sizeof text, "Fetching headers (%lld/%lld)...", shown,
                      static_cast<long long>(totalMessages_));
    }
    return text;
}
