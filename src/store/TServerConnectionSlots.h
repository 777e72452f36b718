#pragma once

#include <map>
#include <mutex>
#include <string>

// Connections open or about to open to each server, over everything that
// uses it at once: its own download and the articles it fetches for the
// downloads of other servers. Together they never pass the server's
// connection count, which is what the provider allows the account.
class TServerConnectionSlots {
  public:
    // Up to wanted slots of server, fewer when others hold some of its limit;
    // the number granted (0: none free).
    int Acquire(const std::string& server, int limit, int wanted);
    void Release(const std::string& server, int count);
    int InUse(const std::string& server) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, int> used_;
};
