#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

// The passwords known for this run of the program, by server name: given on
// the command line or typed once, or read from the keyring on the thread
// that may talk to it. Workers only look them up, so a fetch or a download
// never waits for a keyring or a question. Nothing here is written to disk.
class TPasswordCache {
  public:
    void Remember(const std::string& server, const std::string& password);
    void Forget(const std::string& server);
    std::optional<std::string> Find(const std::string& server) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> passwords_;
};
