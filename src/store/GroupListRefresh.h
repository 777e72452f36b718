#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class IGroupListSurroundings;
class TLiteNNTP;
class TServerStore;

enum class GroupListOutcome {
    Stored,       // retrieved and written to groups.txt
    NotConnected, // "Could not connect!"
    NotReceived,  // the LIST failed; groups.txt is as it was
    NotStored,    // retrieved, but groups.txt could not be written
    Cancelled,    // stopped on request; groups.txt is as it was
};

struct cGroupListResult {
    GroupListOutcome Outcome = GroupListOutcome::NotConnected;
    // What to tell the user when Outcome is not Stored.
    std::string Message;
    // Why the connection failed, on one line ("Connection refused"), when
    // the connection said; with NotConnected only.
    std::string Reason;
    // The names in server order, once retrieved (also when not stored).
    std::vector<std::string> Groups;
    // How many names were written: blank names and names holding a line
    // break are not.
    size_t StoredCount = 0;
    bool Stored() const { return Outcome == GroupListOutcome::Stored; }
};

// A server's whole group list, fetched afresh: configure a client from the
// server's settings, connect, LIST, disconnect, and replace groups.txt with
// the names. A failure at any step leaves groups.txt as it was. Run blocks
// the calling thread for the whole retrieval (a real server lists 50,000 to
// 150,000 groups); the surroundings hear of its progress on that thread.
class TGroupListRefresh {
  public:
    TGroupListRefresh(TServerStore& store, std::string server,
                      IGroupListSurroundings& surroundings);
    ~TGroupListRefresh();
    TGroupListRefresh(const TGroupListRefresh&) = delete;
    TGroupListRefresh& operator=(const TGroupListRefresh&) = delete;

    cGroupListResult Run();
    // From any thread: ends the look-up, the connect or the LIST at once.
    void Cancel();

  private:
    TServerStore& store_;
    std::string server_;
    IGroupListSurroundings& surroundings_;
    std::unique_ptr<TLiteNNTP> nntp_;
    std::atomic<bool> cancelled_{false};
};

// One refresh that nobody stops.
cGroupListResult RefreshGroupList(TServerStore& store, const std::string& server,
                                  IGroupListSurroundings& surroundings);
