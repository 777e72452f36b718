#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

// A news server stand-in on 127.0.0.1 that plays a script to the first
// client that connects (and, after NextConnection, to its next one), for the faults a real server
// will not produce on demand: odd greetings, replies cut at chosen bytes, stalls, a connection
// closed in the middle of a reply.
//
//   ScriptedPeer peer;
//   peer.Send("200 ready\r\n").ExpectLine().Send("224 follows\r\n1\t...")
//       .Pause(10).Send("\r\n.\r\n");
//   peer.Start();                  // listens; plays on its own thread
//   nntp.SetPort(peer.Port()); ...
//   peer.Finish();                 // waits for the end of the script
//   EXPECT_EQ(peer.Lines(), ...);  // what the client sent
//
// Each Send is one write with Nagle off, so a Pause between two sends makes
// the client see them as separate reads. When the script is done the peer
// keeps the connection open until the client closes it (a stall), unless
// the script ends with Close().
//
// After Compress() the connection speaks COMPRESS DEFLATE: each Send is
// compressed into one raw deflate stream (with a sync flush, as a server
// does per reply) and what the client sends is inflated before its lines
// are read; EndCompression() ends that stream and may put bytes behind it.
class ScriptedPeer {
  public:
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    ScriptedPeer& Send(std::string bytes);
    ScriptedPeer& ExpectLine(); // waits for one CR LF line from the client
    ScriptedPeer& Pause(int milliseconds);
    // Waits until ready() is true (checked every few milliseconds, at most
    // the step limit), for a reply that must wait for the client's side.
    ScriptedPeer& WaitUntil(std::function<bool()> ready);
    ScriptedPeer& Close(); // ends the data: the client reads end of file; later steps are skipped
    ScriptedPeer& Compress();
    // The final deflate block, then after as it is, in one write.
    ScriptedPeer& EndCompression(std::string after = {});
    // Drops the connection at once (a server gone mid-reply) and plays the
    // steps after it to the client's next connection.
    ScriptedPeer& NextConnection();

    // Opens the listening socket and starts playing; false if it could not
    // listen.
    bool Start();
    uint16_t Port() const { return port_; }
    // Whether a client has connected.
    bool Connected() const { return connected_; }
    // Waits until the script has been played and the connection closed
    // (by the script or by the client), at most timeoutMs.
    bool Finish(int timeoutMs = 10000);
    // The lines the client sent, without CR LF.
    std::vector<std::string> Lines() const;

  private:
    struct cStep {
        enum Kind {
            kSend,
            kExpectLine,
            kPause,
            kWaitUntil,
            kClose,
            kNextConnection,
            kCompress,
            kEndCompression
        } kind;
        std::string bytes;
        int milliseconds = 0;
        std::function<bool()> ready;
    };

    void Play();
    bool WaitReadable(int fd, int timeoutMs);
    bool ReadLine(int fd);
    std::string Compressed(const std::string& bytes, int flush);
    void StopCompression();

    std::vector<cStep> script_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> connected_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::string received_;
    bool compressing_ = false;
    z_stream deflater_{};
    z_stream inflater_{};
};
