#pragma once

#include <string>
#include <vector>

class IGroupListSurroundings;
class TServerStore;

enum class GroupListOutcome {
    Stored,       // retrieved and written to groups.txt
    NotConnected, // "Could not connect!"
    NotReceived,  // the LIST failed; groups.txt is as it was
    NotStored,    // retrieved, but groups.txt could not be written
};

struct cGroupListResult {
    GroupListOutcome Outcome = GroupListOutcome::NotConnected;
    // What to tell the user when Outcome is not Stored.
    std::string Message;
    // The names in server order, once retrieved (also when not stored).
    std::vector<std::string> Groups;
    bool Stored() const { return Outcome == GroupListOutcome::Stored; }
};

// A server's whole group list, fetched afresh: configure a client from the
// server's settings, connect, LIST, disconnect, and replace groups.txt with
// the names. A failure at any step leaves groups.txt as it was. Blocks the
// calling thread for the whole retrieval (a real server lists 50,000 to
// 150,000 groups); the surroundings hear of its progress on that thread.
cGroupListResult RefreshGroupList(TServerStore& store, const std::string& server,
                                  IGroupListSurroundings& surroundings);
