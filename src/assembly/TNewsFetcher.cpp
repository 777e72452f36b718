#include "assembly/TNewsFetcher.h"

#include "assembly/TBinaryAssembler.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/TServerStore.h"
#include "util/Utils.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

// Overview records reserved before the first line arrives: enough for a
// usual fetch without regrowing, small whatever count the server claims.
constexpr int64_t kInitialPostReservation = 65536;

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
}

void TNewsFetcher::Execute() {
    try {
        surroundings_.EnableMainControls(false);
        // Cancelled starts out clear when the fetcher is made; clearing it
        // here would lose a Stop pressed as soon as the controls changed.
        {
            auto nntp = std::make_unique<TLiteNNTP>();
            nntp->OnXOverProgress = [this](TLiteNNTP&, int32_t line, std::string_view,
                                           std::string_view) { OnXOverProgress(line); };
            nntp->OnError = [this](TLiteNNTP&, ErrorTypes, const std::string& text) {
                ReportStatus(text, true);
            };
            std::lock_guard lock(nntpMutex_);
            nntp->SetCancelled(cancelled_);
            nntp_ = std::move(nntp);
        }
        RunSteps();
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
    posts_ = cPostsArray();
    std::lock_guard lock(nntpMutex_);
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
    if (!ConfigureNNTPFromServer(store_, serverName_, nntp)) {
        ReportStatus("Server '" + serverName_ +
                         "' has missing/invalid settings, fetch headers aborted.",
                     true);
        return;
    }
    ReportStatus("Connecting...");
    const bool connected = nntp.Connect();
    if (cancelled_) {
        ReportStatus("Cancelled");
        return;
    }
    if (!connected) {
        ReportStatus("Could not connect to server!", true);
        return;
    }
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
    fetchCount_ =
        fetchLimit_ ? std::min<int64_t>(limit.FetchCount, totalMessages_) : totalMessages_;

    if (!FetchOverviews()) {
        return;
    }
    Assemble();
}

bool TNewsFetcher::FetchOverviews() {
    TLiteNNTP& nntp = *nntp_;
    BeginListUpdate();
    ReportStatus("Fetching headers...");

    // The latest fetchCount_ articles up to high (count + 1 numbers, as the
    // range has always been reckoned), but never below the group's low mark:
    // the server's estimate may exceed its own range ("211 5 10 1 g"). A
    // range that runs backwards is an empty group and is not asked for.
    // (Both marks and the count are from 0 to 2^63 - 1: nothing overflows.)
    const int64_t high = nntp.MessageHigh();
    int64_t low = nntp.MessageLow();
    if (fetchLimit_) {
        low = std::max(low, high - fetchCount_);
    }
    const bool empty = high < low;
    if (empty) {
        fetchCount_ = 0;
    }
    progressMaximum_ = static_cast<double>(fetchLimit_ ? fetchCount_ : totalMessages_);
    // The array grows as lines arrive: the counts come from the server and
    // may be anything, so they only bound the first reservation.
    posts_.clear();
    posts_.reserve(empty ? 0
                         : static_cast<size_t>(
                               std::min<int64_t>(high - low, kInitialPostReservation - 1) + 1));
    progressLine_ = 0;
    progressPending_ = false;
    surroundings_.ShowProgress({true, 0, progressMaximum_});

    bool ok = false;
    try {
        ok = empty || nntp.XOver(low, high, posts_);
    } catch (const std::exception& e) {
        FlushLineProgress();
        ReportStatus("While performing XOVER: '" + std::string(e.what()) + "'");
        surroundings_.ShowProgress({false, static_cast<double>(progressLine_), progressMaximum_});
        EndListUpdate();
        return false;
    }
    stoppedInTransfer_ = cancelled_;
    FlushLineProgress();
    malformedOverviews_ = empty ? 0 : nntp.MalformedOverviews();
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

void TNewsFetcher::Assemble() {
    // A Stop that cut the XOVER short leaves what arrived to be assembled
    // whole; one pressed after the transfer ends the assembly.
    TBinaryAssembler assembler(surroundings_, 256, stoppedInTransfer_ ? nullptr : &cancelled_);
    const bool ok = assembler.AssemblePosts(posts_);
    rowsDisplayed_ = assembler.RowsAppended();
    const auto received = static_cast<long long>(posts_.size());
    posts_ = cPostsArray();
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
    int written = 0;
    if (cancelled_) {
        // Stopped during the XOVER: what arrived was assembled, and the
        // user should see that it was not the whole range.
        written = std::snprintf(
            text, sizeof text, "Stopped: %lld of %lld posts processed, %lld displayed", received,
            static_cast<long long>(fetchCount_), static_cast<long long>(rowsDisplayed_));
    } else {
        written = std::snprintf(text, sizeof text, "%lld posts processed, %lld displayed",
                                static_cast<long long>(fetchCount_),
                                static_cast<long long>(rowsDisplayed_));
    }
    if (malformedOverviews_ > 0) {
        std::snprintf(text + written, sizeof text - static_cast<size_t>(written),
                      ", %d malformed overview%s skipped", malformedOverviews_,
                      malformedOverviews_ == 1 ? "" : "s");
    }
    ReportStatus(std::string(text) + ".");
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

void TNewsFetcher::OnXOverProgress(int32_t line) {
    progressLine_ = line;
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

std::string TNewsFetcher::LineStatusText(int32_t line) const {
    char text[128];
    if (fetchLimit_) {
        std::snprintf(text, sizeof text, "Fetching %d of the latest %lld posts (%lld total)...",
                      line, static_cast<long long>(fetchCount_),
                      static_cast<long long>(totalMessages_));
    } else {
        std::snprintf(text, sizeof text, "Fetching headers (%d/%lld)...", line,
                      static_cast<long long>(totalMessages_));
    }
    return text;
}
