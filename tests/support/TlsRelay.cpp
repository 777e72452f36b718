/*
 * Ends TLS for a single client and carries the decrypted bytes to a plain server on loopback and
 * back. Start opens the port and launches Run, which accepts, shakes hands, connects to the
 * backend and then copies until one side ends or stop_ is set. The backend is contacted only after
 * a successful handshake, so a client that rejects the certificate causes no connection there.
 */
#include "support/TlsRelay.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// The context takes its own references to the certificate and key, so the local ones are released
// here. The memory BIOs read straight from the strings in certificate, which must outlive them.
SSL_CTX* ServerContext(const cTestCertificate& certificate) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certBio = BIO_new_mem_buf(certificate.CertificatePem.data(),
                                   static_cast<int>(certificate.CertificatePem.size()));
    BIO* keyBio =
        BIO_new_mem_buf(certificate.KeyPem.data(), static_cast<int>(certificate.KeyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    return context;
}

} // namespace

TlsRelay::TlsRelay(cTestCertificate certificate, uint16_t backendPort)
    : certificate_(std::move(certificate)), backendPort_(backendPort) {}

// The thread may still be polling listenFd_, so it is joined before the socket is closed.
TlsRelay::~TlsRelay() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        close(listenFd_);
}

// Ignoring SIGPIPE applies to the whole process and stays in force after the relay is gone. It is
// needed because OpenSSL's own socket writes do not pass MSG_NOSIGNAL as the send below does.
bool TlsRelay::Start() {
    // A client that hangs up while the relay writes must not end the tests.
    std::signal(SIGPIPE, SIG_IGN);
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listenFd_, 4) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TlsRelay::Run() {
    int client = -1;
    // Waits about ten seconds in slices of 20 ms, so that stop_ is noticed quickly. Only one
    // client is ever accepted; a second would stay in the backlog.
    for (int waited = 0; waited < 10000 && !stop_ && client < 0; waited += 20)
        if (Readable(listenFd_, 20))
            client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL_CTX* context = ServerContext(certificate_);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, client);
    // Bounds each blocking receive to two seconds, including those inside SSL_accept, so a silent
    // client cannot keep the destructor's join waiting forever.
    timeval limit{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int backend = -1;
    if (SSL_accept(ssl) == 1) {
        backend = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(backendPort_);
        if (connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(backend);
            backend = -1;
        }
    }
    char buffer[16384];
    while (backend >= 0 && !stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
        // Bytes already decrypted inside ssl are invisible to poll, so waiting on the socket could
        // stall with data at hand. When poll is skipped, both revents are still zero and only the
        // client side is served in that round.
        if (SSL_pending(ssl) == 0 && poll(p, 2, 20) <= 0)
            continue;
        if (SSL_pending(ssl) > 0 || p[0].revents) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                if (SSL_get_error(ssl, n) == SSL_ERROR_SYSCALL && errno == EAGAIN)
                    continue;
                break;
            }
            if (send(backend, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                break;
        }
        if (p[1].revents) {
            const ssize_t n = recv(backend, buffer, sizeof buffer, 0);
            // A recv of 0 means the backend ended its data, which ends the whole relay. Without
            // partial-write mode, a positive SSL_write result on this blocking socket means all n
            // bytes were taken.
            if (n <= 0 || SSL_write(ssl, buffer, static_cast<int>(n)) <= 0)
                break;
        }
    }
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close client and that
    // is done separately below.
    SSL_free(ssl);
    SSL_CTX_free(context);
    ERR_clear_error();
    if (backend >= 0)
        close(backend);
    close(client);
}
