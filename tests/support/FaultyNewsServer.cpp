/*
 * Plays a small news server over loopback TCP, with one thread accepting clients and one more
 * thread for each connection. The fault is picked when a connection is accepted, handed to its
 * thread, and spent by the first BODY there. Articles are read by those threads without a lock, so
 * they have to be added before Start; the command log and the thread list are guarded by the
 * mutex. Waits for input are cut into 20 ms polls so that the destructor's stop flag is noticed.
 */
#include "support/FaultyNewsServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Also true on hangup or error, so the recv or accept that follows gets to report it. An
// interrupted poll counts as nothing to read, and the callers simply ask again.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

} // namespace

FaultyNewsServer::FaultyNewsServer() = default;

FaultyNewsServer::~FaultyNewsServer() {
    // The order matters: the flag lets the threads finish, and the acceptor is joined first
    // because it is the one adding to connections_. After that the list can be walked without the
    // lock.
    stop_ = true;
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    for (std::thread& connection : connections_) {
        connection.join();
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
    }
}

void FaultyNewsServer::AddArticle(int64_t number, std::string body) {
    articles_[number] = std::move(body);
}

// The port stays 0 in the address, so the kernel picks a free one and getsockname reads it back.
// Tests can thus run side by side without agreeing on ports. On failure no thread is started, and
// the destructor closes the socket.
bool FaultyNewsServer::Start() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listenFd_, 64) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return false;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

std::vector<std::string> FaultyNewsServer::BodyCommands() const {
    std::lock_guard lock(mutex_);
    return bodyCommands_;
}

void FaultyNewsServer::Accept() {
    while (!stop_) {
        if (!Readable(listenFd_, 20)) {
            continue;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Without this the kernel could hold back small writes and merge them, blurring the single
        // bytes of Trickle.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int index = accepted_++;
        const Fault fault = FaultFor ? FaultFor(index) : Fault::None;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd, fault] {
            Serve(fd, fault);
            close(fd);
        });
    }
}

// "222 <n> <<n>@x>", the body dot-stuffed, and the end line; 430 for an
// article the server does not have.
std::string FaultyNewsServer::Reply(const std::string& argument) const {
    std::string number = argument;
    // For "<12@x>" the "@" is at 3, so two characters from position 1 are taken: "12".
    if (number.starts_with('<')) {
        number = number.substr(1, number.find('@') - 1);
    }
    // Stays -1 when stoll throws on an empty, non-numeric or too large argument, which leads to
    // the 430 reply unless an article -1 was added.
    int64_t n = -1;
    try {
        n = std::stoll(number);
    } catch (...) {
    }
    const auto found = articles_.find(n);
    if (found == articles_.end()) {
        return "430 no such article\r\n";
    }
    std::string text = "222 " + std::to_string(n) + " <" + std::to_string(n) + "@x>\r\n";
    const std::string& body = found->second;
    std::size_t start = 0;
    // A body "a\n.b" becomes "a", "..b" with CR LF after each. A final "\n" adds no blank line,
    // since start then equals the size.
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        end = end == std::string::npos ? body.size() : end;
        const std::string_view line = std::string_view(body).substr(start, end - start);
        if (line.starts_with('.')) {
            text += '.';
        }
        text.append(line);
        text += "\r\n";
        start = end + 1;
    }
    return text + ".\r\n";
}

// Bytes past the first CR LF stay in buffer for the next call, so commands sent in one go are
// answered one by one. False means the client left, recv failed or the server is stopping.
bool FaultyNewsServer::ReadLine(int fd, std::string& buffer, std::string& line) {
    for (;;) {
        const std::size_t end = buffer.find("\r\n");
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            return true;
        }
        while (!Readable(fd, 20)) {
            if (stop_) {
                return false;
            }
        }
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool FaultyNewsServer::SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole test process.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void FaultyNewsServer::Serve(int fd, Fault fault) {
    std::string buffer;
    std::string line;
    std::string held; // SwapReplies: the first reply, sent after the second
    if (!SendAll(fd, "200 faulty server ready\r\n")) {
        return;
    }
    while (ReadLine(fd, buffer, line)) {
        const std::size_t space = line.find(' ');
        std::string verb = line.substr(0, space);
        for (char& c : verb) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "GROUP") {
            // With three articles the reply is "211 3 1 3 group": the marks come from the count,
            // not from the numbers the articles were given.
            const std::string count = std::to_string(articles_.size());
            if (!SendAll(fd, "211 " + count + " 1 " + count + " " + argument + "\r\n")) {
                return;
            }
            continue;
        }
        if (verb != "BODY") {
            if (!SendAll(fd, "500 what?\r\n")) {
                return;
            }
            continue;
        }
        {
            // Recorded before the fault is played, so a BODY whose reply is dropped or withheld
            // still shows up in BodyCommands.
            std::lock_guard lock(mutex_);
            bodyCommands_.push_back(line);
        }
        const std::string reply = Reply(argument);
        Fault now = fault;
        fault = Fault::None;
        // Takes precedence over the connection's own fault, and matches both ways of asking for
        // the article.
        if (AlwaysDropped != 0 && (argument == std::to_string(AlwaysDropped) ||
                                   argument == "<" + std::to_string(AlwaysDropped) + "@x>")) {
            now = Fault::DropMidBody;
        }
        switch (now) {
        case Fault::None:
            // After SwapReplies, held has the first reply, so the second goes out ahead of it in
            // one write. Otherwise held is empty. The client must send its second BODY without
            // waiting for the first answer.
            if (!SendAll(fd, reply + held)) {
                return;
            }
            held.clear();
            break;
        case Fault::DropMidBody:
            SendAll(fd, std::string_view(reply).substr(0, reply.size() / 2));
            shutdown(fd, SHUT_RDWR);
            return;
        case Fault::SwapReplies:
            held = reply; // answered after the next one
            break;
        case Fault::ExtraReply:
            if (!SendAll(fd, "222 999 <999@x>\r\nnot asked for\r\n.\r\n" + reply)) {
                return;
            }
            break;
        case Fault::Trickle:
            // At 20 ms a byte, a 1000-byte reply takes about 20 seconds. The stop flag is checked
            // at each byte so that the destructor need not wait for the rest.
            for (char c : reply) {
                if (stop_ || !SendAll(fd, std::string_view(&c, 1))) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(TrickleMs));
            }
            break;
        case Fault::Silent:
            // Keeps reading so that the connection stays open; these later commands are not
            // recorded.
            while (ReadLine(fd, buffer, line)) {
            }
            return;
        }
    }
}
