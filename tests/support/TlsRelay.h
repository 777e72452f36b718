#pragma once

#include "support/TestCertificates.h"

#include <atomic>
#include <cstdint>
#include <thread>

// A TLS front for a plain test server on loopback: it accepts one client,
// runs the server side of the handshake with the given certificate, then
// passes bytes both ways between the client and 127.0.0.1:backendPort. Any
// ScriptedPeer script so plays over TLS unchanged.
//
//   ScriptedPeer peer;  peer.Send("200 ready\r\n");  peer.Start();
//   TlsRelay relay(certs.Issue({"localhost"}, {}), peer.Port());
//   relay.Start();      // the client connects to relay.Port()
class TlsRelay {
  public:
    TlsRelay(cTestCertificate certificate, uint16_t backendPort);
    ~TlsRelay();
    TlsRelay(const TlsRelay&) = delete;
    TlsRelay& operator=(const TlsRelay&) = delete;

    bool Start();
    uint16_t Port() const { return port_; }

  private:
    void Run();

    cTestCertificate certificate_;
    uint16_t backendPort_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
