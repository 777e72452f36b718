#pragma once

#include "assembly/cNodeInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TLiteNNTP;
class TServerStore;

// How much of one row the servers have.
struct cRowAvailability {
    int Articles = 0;  // the row's parts
    int OnServer = 0;  // of them on the server asked first
    int Available = 0; // on some server: that one or a fill server
    // Per part, part 1 first: 1 when some server has it.
    std::vector<uint8_t> Parts;

    // The share of articles some server has, 0 to 1 (a row of no parts: 0).
    double Share() const { return Articles > 0 ? static_cast<double>(Available) / Articles : 0; }
};

// Asks the servers whether they have the articles of a selection, by
// message-id with STAT (HEAD for a server that refuses STAT with 500 or 501),
// pipelined over each server's connections: first the server of the
// selection, then the fill servers in their order (FillServerOrder) for
// what it lacks. Each server's connections are counted with everything else
// that uses it (TServerConnectionSlots). An article without a usable id is
// missing everywhere. Blocks until done; Cancel ends it from any thread.
//
// A few articles may be fetched whole on the same connections, once a
// connection has no STAT left to send (a release's par2 index, to learn its
// block size): each from the first server in that order that gives it.
class TAvailabilityCheck {
  public:
    // Requests each connection keeps in flight: a STAT's reply is one line,
    // so many cover a long round trip at little cost.
    static constexpr int kDefaultDepth = 100;
    static constexpr int kMaxReopenings = 3;

    TAvailabilityCheck(const TServerStore& store, std::string server);

    // Each connection as it is made, with its server's name (a test's wire
    // watch, a time-out). Set before Run.
    std::function<void(const std::string&, TLiteNNTP&)> OnConnectionCreated;
    // A fill server that could not be asked (one message each).
    std::function<void(const std::string&)> OnNotice;
    void SetDepth(int depth) { depth_ = depth < 1 ? 1 : depth; }
    // Connections per server instead of its count (0: its count).
    void SetConnections(int count) { connections_ = count; }
    // Articles (by message-id) to fetch with BODY during Run. Set before Run.
    void FetchBodies(std::vector<std::string> ids) { bodyIds_ = std::move(ids); }
    // After Run, one per id given to FetchBodies: the body's lines, each
    // ended by "\n", or nothing when no server gave it.
    const std::vector<std::optional<std::string>>& Bodies() const { return bodies_; }

    // One result per row, in order. false when the selection's own server
    // could not be asked; error says why.
    bool Run(const std::vector<cNodeInfo>& rows, std::vector<cRowAvailability>& result,
             std::string& error);
    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }

  private:
    struct cAsk;

    bool AskServer(const std::string& server, const std::vector<std::string_view>& ids,
                   std::vector<uint8_t>& has, std::vector<std::size_t> bodies, std::string& why);
    void RunConnection(cAsk& ask, TLiteNNTP& nntp);
    void FetchBodiesOn(cAsk& ask, TLiteNNTP& nntp, bool& open, int& failures);
    bool Open(cAsk& ask, TLiteNNTP& nntp, int& failures);

    const TServerStore& store_;
    std::string server_;
    int depth_ = kDefaultDepth;
    int connections_ = 0;
    std::vector<std::string> bodyIds_;
    std::vector<std::optional<std::string>> bodies_;
    std::atomic<bool> cancelled_{false};
    std::mutex clientsMutex_;
    std::vector<TLiteNNTP*> clients_; // the connections of the server being asked
    std::mutex configureMutex_;
};
