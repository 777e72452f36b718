#pragma once

#include <cstdint>
#include <string>

// What a group-list refresh tells whoever runs it. Every call comes on the
// refresh's own thread; the servers window hands them to its thread, the
// companion writes them to the terminal, tests record them.
class IGroupListSurroundings {
  public:
    virtual ~IGroupListSurroundings() = default;
    // The server greeted: the LIST goes out next.
    virtual void Connected() = 0;
    // Every hundredth group received: 100, 200, ...
    virtual void GroupsReceived(int32_t count) = 0;
    // An error event of the NNTP client, with the server's reply.
    virtual void NntpError(const std::string& text) = 0;
};
