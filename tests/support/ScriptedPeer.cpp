/*
 * Plays a prepared list of steps to a TCP client from a background thread. The builder methods
 * only append to script_; Start opens the listening socket and launches Play, which accepts a
 * client and works through the steps until one fails, the script closes the connection or a stop
 * is requested. The script is read there without a lock, so it has to be complete before Start.
 * Between the threads pass only atomics and lines_, which the mutex guards; received_ and the two
 * zlib streams belong to the playing thread until it has been joined.
 */
#include "support/ScriptedPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A step waits at most this long for the client.
constexpr int kStepLimitMs = 10000;

} // namespace

ScriptedPeer::ScriptedPeer() = default;

ScriptedPeer::~ScriptedPeer() {
    // The request must precede the join, since the waits in Play watch stop_ and would otherwise
    // run to their limits. A Pause is still slept through in full.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    // Safe only after the join: Play may have ended with the streams still open, and until then it
    // could be using them.
    StopCompression();
    if (listenFd_ >= 0)
        close(listenFd_);
}

ScriptedPeer& ScriptedPeer::Send(std::string bytes) {
    script_.push_back({cStep::kSend, std::move(bytes), 0, {}});
    return *this;
}

ScriptedPeer& ScriptedPeer::ExpectLine() {
    script_.push_back({cStep::kExpectLine, {}, 0, {}});
    return *this;
}

ScriptedPeer& ScriptedPeer::Pause(int milliseconds) {
    script_.push_back({cStep::kPause, {}, milliseconds, {}});
    return *this;
}

ScriptedPeer& ScriptedPeer::WaitUntil(std::function<bool()> ready) {
    script_.push_back({cStep::kWaitUntil, {}, 0, std::move(ready)});
    return *this;
}

ScriptedPeer& ScriptedPeer::Close() {
    script_.push_back({cStep::kClose, {}, 0, {}});
    return *this;
}

ScriptedPeer& ScriptedPeer::Compress() {
    script_.push_back({cStep::kCompress, {}, 0, {}});
    return *this;
}

ScriptedPeer& ScriptedPeer::EndCompression(std::string after) {
    script_.push_back({cStep::kEndCompression, std::move(after), 0, {}});
    return *this;
}

ScriptedPeer& ScriptedPeer::NextConnection() {
    script_.push_back({cStep::kNextConnection, {}, 0, {}});
    return *this;
}

bool ScriptedPeer::Start() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    // The port stays 0, so the system picks a free one and getsockname below reads it back. Peers
    // in parallel tests thus don't collide.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listenFd_, 4) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    // Set before the thread starts. The socket is already listening, so a client may connect at
    // once and waits in the queue until Play accepts it.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Play(); });
    return true;
}

bool ScriptedPeer::Finish(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // True means that the thread is through, which is also the case when no client came or a step
    // failed; Lines() shows how far the client got.
    return done_;
}

std::vector<std::string> ScriptedPeer::Lines() const {
    // Returns a copy made under the lock, so it can be called while the script is still playing.
    std::lock_guard lock(mutex_);
    return lines_;
}

// Waits in short slices so that the destructor's stop request is seen.
bool ScriptedPeer::WaitReadable(int fd, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && !stop_; waited += 20) {
        pollfd p{fd, POLLIN, 0};
        // A closed connection counts as readable too; the recv that follows then returns 0.
        if (poll(&p, 1, 20) > 0)
            return true;
    }
    return false;
}

bool ScriptedPeer::ReadLine(int fd) {
    for (;;) {
        // Looks at what is already buffered before touching the socket. If "a\r\nb\r\n" arrives in
        // one piece, this call takes "a" and the next one "b" without another recv.
        size_t end = received_.find("\r\n");
        if (end != std::string::npos) {
            std::lock_guard lock(mutex_);
            lines_.push_back(received_.substr(0, end));
            received_.erase(0, end + 2);
            return true;
        }
        // The limit applies to each wait for more bytes, not to the line as a whole.
        if (!WaitReadable(fd, kStepLimitMs))
            return false;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        if (!compressing_) {
            received_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        inflater_.next_in = reinterpret_cast<Bytef*>(buffer);
        inflater_.avail_in = static_cast<uInt>(n);
        // One piece of input can inflate to more than plain holds. A full output buffer means more
        // may be pending, so the loop goes on; if nothing was left after all, inflate answers
        // Z_BUF_ERROR, which is no failure here.
        do {
            char plain[4096];
            inflater_.next_out = reinterpret_cast<Bytef*>(plain);
            inflater_.avail_out = sizeof plain;
            const int result = inflate(&inflater_, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
            received_.append(plain, sizeof plain - inflater_.avail_out);
        } while (inflater_.avail_out == 0);
    }
}

// bytes as the next piece of the one raw deflate stream of the connection.
std::string ScriptedPeer::Compressed(const std::string& bytes, int flush) {
    std::string out;
    // zlib declares next_in without const but only reads from it.
    deflater_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    deflater_.avail_in = static_cast<uInt>(bytes.size());
    char chunk[16384];
    do {
        deflater_.next_out = reinterpret_cast<Bytef*>(chunk);
        deflater_.avail_out = sizeof chunk;
        deflate(&deflater_, flush);
        out.append(chunk, sizeof chunk - deflater_.avail_out);
    } while (deflater_.avail_out == 0 || deflater_.avail_in > 0);
    return out;
}

void ScriptedPeer::StopCompression() {
    // Makes repeated calls harmless: Play and the destructor both come here, and the streams may
    // be ended only once per initialisation.
    if (!compressing_)
        return;
    deflateEnd(&deflater_);
    inflateEnd(&inflater_);
    compressing_ = false;
}

void ScriptedPeer::Play() {
    int fd = -1;
    if (WaitReadable(listenFd_, kStepLimitMs))
        fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        done_ = true;
        return;
    }
    connected_ = true;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool open = true;
    for (const cStep& step : script_) {
        // A failed step skips the rest of the script, but the closing loop below still runs.
        if (!open || stop_)
            break;
        switch (step.kind) {
        case cStep::kSend: {
            // The sync flush pushes out all of this step's bytes, so the client can decode them
            // without waiting for the next Send.
            const std::string bytes =
                compressing_ ? Compressed(step.bytes, Z_SYNC_FLUSH) : step.bytes;
            // A short write counts as failure. MSG_NOSIGNAL turns a client that has gone away into
            // an error return instead of a SIGPIPE that would end the test process.
            open = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(bytes.size());
            break;
        }
        case cStep::kCompress: {
            // Raw deflate both ways (RFC 8054), as the client expects.
            constexpr int kRawWindowBits = -15;
            deflateInit2(&deflater_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8,
                         Z_DEFAULT_STRATEGY);
            inflateInit2(&inflater_, kRawWindowBits);
            // Takes effect from the next step on, in both directions, so a reply that agrees to
            // compression has to be sent by an earlier Send.
            compressing_ = true;
            break;
        }
        case cStep::kEndCompression: {
            // Only the end of the stream comes from the deflater; step.bytes follow uncompressed.
            // From here on the client's lines are read as plain text again.
            const std::string bytes = Compressed({}, Z_FINISH) + step.bytes;
            StopCompression();
            open = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(bytes.size());
            break;
        }
        case cStep::kExpectLine:
            open = ReadLine(fd);
            break;
        case cStep::kPause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
            break;
        case cStep::kWaitUntil:
            // Running into the limit is not a failure: the script goes on with the next step
            // either way.
            for (int waited = 0; waited < kStepLimitMs && !stop_ && !step.ready(); waited += 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            break;
        case cStep::kClose: // the client reads the end of the data
            // Closes only the sending side, so what the client still sends is collected by the
            // loop at the end.
            shutdown(fd, SHUT_WR);
            open = false;
            break;
        case cStep::kNextConnection:
            close(fd);
            fd = -1;
            // Half a line left from the old connection must not become the start of the new one's
            // first line, and the new connection starts uncompressed.
            received_.clear();
            StopCompression();
            if (WaitReadable(listenFd_, kStepLimitMs))
                fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                done_ = true;
                return;
            }
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            break;
        }
    }
    // Keep the connection until the client closes it, noting the lines it
    // still sends.
    while (!stop_ && ReadLine(fd)) {
    }
    // Reached when the client has closed, a stop was requested or nothing arrived for
    // kStepLimitMs. done_ is set last, so no line is added once Finish has returned true.
    close(fd);
    done_ = true;
}
