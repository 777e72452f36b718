#pragma once

#include "assembly/cNodeInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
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

    // One result per row, in order. false when the selection's own server
    // could not be asked; error says why.
    bool Run(const std::vector<cNodeInfo>& rows, std::vector<cRowAvailability>& result,
             std::string& error);
    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }

  private:
    struct cAsk;

    bool AskServer(const std::string& server, const std::vector<std::string_view>& ids,
                   std::vector<uint8_t>& has, std::string& why);
    void RunConnection(cAsk& ask, TLiteNNTP& nntp);
    bool Open(cAsk& ask, TLiteNNTP& nntp, int& failures);

    const TServerStore& store_;
    std::string server_;
    int depth_ = kDefaultDepth;
    int connections_ = 0;
    std::atomic<bool> cancelled_{false};
    std::mutex clientsMutex_;
    std::vector<TLiteNNTP*> clients_; // the connections of the server being asked
    std::mutex configureMutex_;
};
