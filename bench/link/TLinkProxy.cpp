/*
 * Runs every proxied connection from one thread around an epoll loop. Socket events only mark a
 * connection as readable or writable; once a batch is recorded, the touched connections are
 * pumped, and then those whose delay, rate cap or dial time has come due. The nearest of these
 * times sets the epoll timeout. Connections live in a map by id until Finish adds their byte
 * counts to the running totals and destroys them. Signals arrive as ordinary events through a
 * signalfd, so statistics are written between pumps.
 */
#include "TLinkProxy.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Event keys: 0 the listener, 1 the signals; a connection's sockets are
// id * 2 (client) and id * 2 + 1 (server).
constexpr std::uint64_t kListenerKey = 0;
// Connection ids must start at 1 or above, as id 0 would collide with these two keys. Id 3 has
// keys 6 and 7, and key / 2 leads back to 3.
constexpr std::uint64_t kSignalKey = 1;

// Monotonic, so setting the wall clock cannot shift due times or token refills.
std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// User and system time of the whole process added together.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

TLinkProxy::TLinkProxy(int listener, const sockaddr_storage& target, socklen_t target_length,
                       const cLinkShape& shape, std::string stats_path)
    : listener_(listener), target_(target), target_length_(target_length), shape_(shape),
      stats_path_(std::move(stats_path)) {}

// The listener is not closed here; it stays the caller's to close.
TLinkProxy::~TLinkProxy() {
    connections_.clear();
    if (signals_ >= 0) {
        close(signals_);
    }
    if (epoll_ >= 0) {
        close(epoll_);
    }
}

// Registered once for both reading and writing. Edge-triggered events report a change once, so the
// connection has to remember readiness until a splice returns EAGAIN. A socket that is already
// ready when added still raises its first event.
void TLinkProxy::Watch(int fd, std::uint64_t key) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = key;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
}

// Takes every waiting client until accept4 would block. Other errors, apart from an interruption,
// end the round too; the listener is level-triggered, so clients still waiting raise another
// event.
void TLinkProxy::Accept(std::int64_t now) {
    for (;;) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                std::perror("hz_link_proxy: accept");
            }
            if (errno != EINTR) {
                return;
            }
            continue;
        }
        // From here the connection owns the client socket, and destroying it closes the socket.
        auto connection = std::make_unique<TLinkConnection>(client, shape_, now);
        if (!connection->Ready()) {
            std::perror("hz_link_proxy: pipe");
            continue; // closes the client: the proxy is out of descriptors
        }
        const std::uint64_t id = next_id_++;
        connections_.emplace(id, std::move(connection));
        Watch(client, id * 2);
        // Counted at accept, unlike the bytes, which join finished_ when the connection ends.
        ++finished_.connections;
    }
}

// On failure Finish destroys the connection, so the reference is dead on return and the caller
// must look the id up again.
void TLinkProxy::Dial(std::uint64_t id, TLinkConnection& connection) {
    const int server = connection.Dial(target_, target_length_);
    if (server < 0) {
        std::perror("hz_link_proxy: connect");
        Finish(id);
        return;
    }
    Watch(server, id * 2 + 1);
}

// An id may already be gone: a connection with events on both sockets is listed twice in one
// batch, and the first pump may have finished it.
void TLinkProxy::Pump(std::uint64_t id, std::int64_t now) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    TLinkConnection& connection = *found->second;
    if (connection.DialDue(now)) {
        Dial(id, connection);
        if (!connections_.contains(id)) {
            return;
        }
    }
    if (!connection.Pump(now)) {
        Finish(id);
    }
}

// Ids are gathered first because Pump can erase from connections_, which would invalidate the
// iterator of a loop over the map.
void TLinkProxy::PumpDue(std::int64_t now) {
    std::vector<std::uint64_t> due;
    for (const auto& [id, connection] : connections_) {
        const std::int64_t wake = connection->NextWake();
        if (wake >= 0 && wake <= now) {
            due.push_back(id);
        }
    }
    for (const std::uint64_t id : due) {
        Pump(id, now);
    }
}

// The id must be in the map. The counts are read before the erase, which destroys the connection
// holding them.
void TLinkProxy::Finish(std::uint64_t id) {
    const auto found = connections_.find(id);
    finished_.to_server += found->second->BytesToServer();
    finished_.to_client += found->second->BytesToClient();
    connections_.erase(found); // closing the sockets drops them from epoll
}

// Returns -1, an unlimited wait, when no connection has a timed task. A wake 1.2 ms ahead gives 2;
// one already past gives 0, so epoll_wait only polls.
int TLinkProxy::WaitMilliseconds(std::int64_t now) const {
    std::int64_t wake = -1;
    for (const auto& [id, connection] : connections_) {
        const std::int64_t at = connection->NextWake();
        if (at >= 0 && (wake < 0 || at < wake)) {
            wake = at;
        }
    }
    if (wake < 0) {
        return -1;
    }
    // Rounded up: waking early would only find nothing due.
    return static_cast<int>(std::max<std::int64_t>(0, (wake - now + 999'999) / 1'000'000));
}

// finished_ already counts open connections, so only their bytes are added here.
TLinkProxy::cTotals TLinkProxy::Totals() const {
    cTotals totals = finished_;
    for (const auto& [id, connection] : connections_) {
        totals.to_server += connection->BytesToServer();
        totals.to_client += connection->BytesToClient();
    }
    return totals;
}

// Written whole to a temporary file and renamed, so a reader never sees half
// of it; "snapshot" grows by one each time.
void TLinkProxy::WriteStats() {
    const cTotals totals = Totals();
    ++snapshots_;
    char text[256];
    std::snprintf(text, sizeof text,
                  "to_server %llu\nto_client %llu\nconnections %llu\ncpu_seconds %.3f\n"
                  "snapshot %llu\n",
                  static_cast<unsigned long long>(totals.to_server),
                  static_cast<unsigned long long>(totals.to_client),
                  static_cast<unsigned long long>(totals.connections), ProcessorSeconds(),
                  static_cast<unsigned long long>(snapshots_));
    if (stats_path_.empty()) {
        std::fputs(text, stdout);
        // Stdout to a pipe or file is buffered, so without the flush a reader would not see the
        // snapshot while the proxy runs.
        std::fflush(stdout);
        return;
    }
    // Beside the final file, so the rename stays within one file system and replaces it in one
    // step.
    const std::string temporary = stats_path_ + ".tmp";
    if (FILE* out = std::fopen(temporary.c_str(), "w")) {
        std::fputs(text, out);
        std::fclose(out);
        std::rename(temporary.c_str(), stats_path_.c_str());
    } else {
        std::perror("hz_link_proxy: stats file");
    }
}

// Returns 0 after SIGINT or SIGTERM and 1 when setup or waiting fails.
int TLinkProxy::Run() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGINT);
    sigaddset(&wanted, SIGTERM);
    sigaddset(&wanted, SIGUSR1);
    // A signalfd receives only blocked signals; unblocked, their default action would end the
    // process before any statistics were written.
    sigprocmask(SIG_BLOCK, &wanted, nullptr);
    signals_ = signalfd(-1, &wanted, SFD_NONBLOCK | SFD_CLOEXEC);
    if (epoll_ < 0 || signals_ < 0) {
        std::perror("hz_link_proxy");
        return 1;
    }
    epoll_event event{};
    // Level-triggered, unlike the connections' sockets: whatever is left unread is reported again
    // by the next wait.
    event.events = EPOLLIN;
    event.data.u64 = kListenerKey;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
    event.data.u64 = kSignalKey;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, signals_, &event);

    std::vector<epoll_event> events(256);
    for (;;) {
        const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                     WaitMilliseconds(NowNs()));
        // An interrupted wait leaves ready at -1, so the event loop below is skipped and due work
        // still runs.
        if (ready < 0 && errno != EINTR) {
            std::perror("hz_link_proxy: epoll_wait");
            return 1;
        }
        // One time for the whole batch, so pieces read in it by a direction share a due time and
        // merge in its queue.
        const std::int64_t now = NowNs();
        std::vector<std::uint64_t> touched;
        for (int i = 0; i < ready; ++i) {
            const std::uint64_t key = events[i].data.u64;
            if (key == kListenerKey) {
                Accept(now);
            } else if (key == kSignalKey) {
                signalfd_siginfo info{};
                // Pending signals of the same number merge, so several quick SIGUSR1 may yield one
                // snapshot.
                while (read(signals_, &info, sizeof info) == sizeof info) {
                    WriteStats();
                    if (info.ssi_signo != SIGUSR1) {
                        return 0;
                    }
                }
            } else if (const auto found = connections_.find(key / 2); found != connections_.end()) {
                found->second->OnEvents(key % 2 == 0 ? TLinkConnection::TSide::Client
                                                     : TLinkConnection::TSide::Server,
                                        events[i].events);
                // Pumping waits until the batch is recorded, so one pump can act on the readiness
                // of both sockets.
                touched.push_back(key / 2);
            }
        }
        for (const std::uint64_t id : touched) {
            Pump(id, now);
        }
        // Covers connections that had no event but whose bytes, tokens or dial have come due.
        PumpDue(now);
    }
}
