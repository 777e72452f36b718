/*
 * Runs a one-thread TCP server on loopback that hands each received command line to the script,
 * which replies through a send function. The constructor opens the port and starts the thread;
 * Serve accepts a client and stays in Converse until that client leaves or the peer is stopped.
 * The destructor sets the stop flag and joins the thread before closing the listening socket.
 */
#include "TinyNntpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TTinyNntpPeer::TTinyNntpPeer(TScript script, std::string greeting)
    : script_(std::move(script)), greeting_(std::move(greeting)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then reads back which.
    address.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TTinyNntpPeer::~TTinyNntpPeer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::vector<std::string> TTinyNntpPeer::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void TTinyNntpPeer::Serve() {
    while (!stop_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        // The short time-out brings the loop back to stop_ about every 20 ms.
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        ++connections_;
        Converse(fd);
        ::close(fd);
    }
}

void TTinyNntpPeer::Converse(int fd) {
    const TSend send = [fd](std::string_view text) {
        while (!text.empty()) {
            const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            text.remove_prefix(static_cast<size_t>(sent));
        }
    };
    send(greeting_);
    std::string pending;
    char buffer[4096];
    while (!stop_) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received <= 0) {
            return; // the client closed the connection
        }
        pending.append(buffer, static_cast<size_t>(received));
        size_t end;
        // One read may hold several commands or part of one; an unfinished line waits in pending.
        while ((end = pending.find("\r\n")) != std::string::npos) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 2);
            {
                // The lock ends before the script runs, so a script may call Commands() without a
                // deadlock.
                std::lock_guard lock(mutex_);
                commands_.push_back(command);
            }
            script_(command, send);
        }
    }
}
