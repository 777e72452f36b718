#pragma once

#include <atomic>
#include <memory>
#include <string>

struct addrinfo;

// The addresses a host name resolves to, looked up so that the caller can
// walk away: getaddrinfo() cannot be interrupted and may sit for tens of
// seconds on an unreachable resolver, so it runs on a short-lived thread of
// its own while the caller waits in slices, watching its stop flag and its
// time limit. A look-up given up on finishes in the background and frees
// its own result.
class THostLookup {
  public:
    enum class Status { Found, Failed, TimedOut, Interrupted };

    // timeoutMs <= 0 waits without limit; interrupt may be null.
    THostLookup(const std::string& host, int port, int timeoutMs,
                const std::atomic<bool>* interrupt);
    ~THostLookup();
    THostLookup(const THostLookup&) = delete;
    THostLookup& operator=(const THostLookup&) = delete;

    Status Result() const { return status_; }
    // The first address of the list (Found only; owned by this object).
    const addrinfo* Addresses() const { return addresses_; }
    // Why it failed or ended, for the user.
    const std::string& Error() const { return error_; }

  private:
    Status status_ = Status::Failed;
    addrinfo* addresses_ = nullptr;
    std::string error_;
};
