#pragma once

#include "download/TArticleDispenser.h"
#include "download/TConnectionReports.h"
#include "download/TDownloadConnection.h"
#include "download/cArticleSourceCount.h"
#include "download/cDownloadLimits.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TLiteNNTP;
class TRateLimit;
class TServerStore;

// The fill servers of one download run: an article the run's own server
// lacks (430, 423, 411) or lost after its retries is asked for, by
// message-id, from the other servers of the store, level by level (the
// lowest first, the servers of one level one after the other by name),
// until one has it; only when every one has answered that it lacks it does
// the refusal go on to the binary, and the gap is reported as before.
//
// Each fill server gets connections of its own (its TLS and account, from
// the store) when it is first needed, as many as its connection count
// leaves free over everything else using it (TServerConnectionSlots); they
// never select a group, and close when the run ends. A server that refuses
// every connection, or the account, is skipped for the rest of the run with
// one message, and so is one whose quota is used up; the articles waiting
// for it go on to the next.
//
// Lives on the worker's thread: Pass and Drop are called there only, and
// the connections report through the run's own TConnectionReports.
class TFillRouter {
  public:
    struct cSetup {
        const TServerStore& Store;
        std::string OwnServer;
        TConnectionReports& Reports;
        const std::atomic<bool>& Stop;
        std::atomic<int64_t>& BytesReceived;
        const cDownloadLimits& Limits;
        std::mutex& ConfigureMutex;
        int Depth = 4;
        // A message for the user: a server skipped.
        std::function<void(const std::string&)> Tell;
        // Each fill connection as it is made (a test's wire watch).
        std::function<void(const std::string&, TLiteNNTP&)> ConnectionCreated;
        // The speed limit of every download together; none when null.
        TRateLimit* RateLimit = nullptr;
    };

    explicit TFillRouter(cSetup setup);
    ~TFillRouter();
    TFillRouter(const TFillRouter&) = delete;
    TFillRouter& operator=(const TFillRouter&) = delete;

    // Any fill server at all (the others of the store that can be used).
    bool Any() const { return !servers_.empty(); }
    // A report on its way to its binary: false when it is the router's (a
    // refusal handed on to the next server, a fill connection's end). A
    // body is counted for its server.
    bool Pass(cConnectionReport& report);
    // Refusals the router made itself for articles no server was left to
    // ask (a skipped server's waiting ones): for their binaries.
    std::vector<cConnectionReport> TakeGivenUp();
    // The binary's requests waiting on the fill servers go.
    void Drop(uint64_t seq);
    // From any thread: every wait of the fill connections ends.
    void Cancel();
    // Ends the fill connections and stores what each quota served.
    void Stop();
    // Articles each server gave, the own first, then each fill server that
    // gave any; counted by the worker from the bodies taken.
    std::vector<cArticleSourceCount> Sources(int ownArticles) const;
    // The name of the fill server of a report's Source (1 and up).
    const std::string& ServerName(int source) const;

  private:
    struct cFillServer;

    bool HandOn(cArticleRequest request, int fromSource);
    bool Usable(cFillServer& server);
    bool Open(cFillServer& server);
    void Skip(cFillServer& server, const std::string& why);
    void ServerEnded(cFillServer& server, const std::string& why);
    void GiveUp(cArticleRequest request, int fromSource);

    cSetup setup_;
    std::vector<std::unique_ptr<cFillServer>> servers_; // in the order they are asked
    // The server each article waits for (its Source), so a late answer from
    // one asked before is not taken for the current one's.
    std::map<std::pair<uint64_t, std::size_t>, int> asked_;
    std::vector<cConnectionReport> givenUp_;
    mutable std::mutex cancelMutex_;
};
