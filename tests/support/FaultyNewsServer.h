#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A news server stand-in on 127.0.0.1 for a download over several
// connections, each of which may misbehave in its own way: it serves the
// articles it was given (GROUP, BODY by number or by "<number@x>") to every
// client that connects, and plays a fault on the first BODY of the
// connections FaultFor names, as real servers do now and then.
//
//   FaultyNewsServer server;
//   server.AddArticle(1, body1); ...
//   server.FaultFor = [](int connection) {   // 0: the first accepted
//       return connection < 8 ? FaultyNewsServer::Fault::DropMidBody
//                             : FaultyNewsServer::Fault::None; };
//   server.Start(); ... server.Port() ...
class FaultyNewsServer {
  public:
    enum class Fault : uint8_t {
        None,
        DropMidBody, // half of the reply, then the connection closes
        SwapReplies, // the second BODY is answered before the first
        ExtraReply,  // a reply nobody asked for comes before the first one
        Trickle,     // the reply a byte at a time, TrickleMs apart, without end
        Silent,      // never a reply again
    };

    FaultyNewsServer();
    ~FaultyNewsServer();
    FaultyNewsServer(const FaultyNewsServer&) = delete;
    FaultyNewsServer& operator=(const FaultyNewsServer&) = delete;

    // body: the article's lines joined by "\n", as YEncodeParts gives them.
    void AddArticle(int64_t number, std::string body);
    // Set before Start.
    std::function<Fault(int connection)> FaultFor;
    int TrickleMs = 20;
    // An article whose every reply is cut in half by a dropped connection,
    // on any connection; 0 for none.
    int64_t AlwaysDropped = 0;

    bool Start();
    uint16_t Port() const { return port_; }
    // Connections accepted so far.
    int Accepted() const { return accepted_.load(); }
    // Every BODY command received, in arrival order over all connections.
    std::vector<std::string> BodyCommands() const;

  private:
    void Accept();
    void Serve(int fd, Fault fault);
    std::string Reply(const std::string& argument) const;
    bool ReadLine(int fd, std::string& buffer, std::string& line);
    bool SendAll(int fd, std::string_view bytes);

    std::map<int64_t, std::string> articles_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_; // the threads and the commands
    std::vector<std::thread> connections_;
    std::vector<std::string> bodyCommands_;
};
