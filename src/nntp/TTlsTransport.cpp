/*
 * Runs a TLS client through OpenSSL over a connected non-blocking socket, with a BIO of its own
 * doing the raw reads and writes. Start owns the descriptor from the moment it is called: it
 * prepares the session, drives the handshake between waits, and then judges the certificate by the
 * errors gathered on the way. After that Receive and Send make one OpenSSL call each, and Judge
 * turns the outcome into a status the caller can wait on. Close releases everything, so a Start
 * that fails leaves nothing open.
 */
#include "nntp/TTlsTransport.h"

#include "nntp/NntpUtils.h"
#include "nntp/SocketWait.h"
#include "nntp/TlsCertificate.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The oldest error OpenSSL queued on this thread, or fallback; the queue is
// emptied so the next step starts clean.
std::string TakeOpenSslError(const std::string& fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// An empty result makes AcceptCertificate refuse. The certificate is borrowed from the session and
// so not freed here.
std::string LeafFingerprint(SSL* ssl) {
    X509* leaf = SSL_get0_peer_certificate(ssl);
    if (!leaf)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(leaf, EVP_sha256(), digest, &size) != 1)
        return {};
    return FormatFingerprint(digest, size);
}

// OpenSSL's own socket BIO writes with write(2), and a write to a
// connection the server has closed would raise SIGPIPE and end the program.
// This one sends with MSG_NOSIGNAL, as the plain transport does.
int BioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n =
        ::send(BIO_get_fd(bio, nullptr), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    // The retry flag is what lets SSL_get_error answer WANT_WRITE; without it a full socket buffer
    // would look like a broken connection.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int BioRead(BIO* bio, char* into, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(BIO_get_fd(bio, nullptr), into, static_cast<size_t>(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// BIO_set_fd and BIO_get_fd arrive here as commands. The descriptor is stored in the data pointer
// itself, so there is nothing to allocate or free.
long BioControl(BIO* bio, int command, long number, void* pointer) {
    switch (command) {
    case BIO_C_SET_FD:
        BIO_set_data(bio,
                     reinterpret_cast<void*>(static_cast<intptr_t>(*static_cast<int*>(pointer))));
        // OpenSSL refuses to read or write through a BIO that is not marked as initialized.
        BIO_set_init(bio, 1);
        return 1;
    case BIO_C_GET_FD:
        if (pointer)
            *static_cast<int*>(pointer) =
                static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
        return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    // Nothing is buffered here, but OpenSSL flushes during the handshake and needs to be told that
    // it worked.
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        (void)number;
        return 0;
    }
}

// The method table is made once and never changed, so threads share it.
const BIO_METHOD* NoSignalSocketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(
            BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "nntp socket");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioControl);
        return m;
    }();
    return method;
}

} // namespace

TTlsTransport::TTlsTransport(cTlsSettings settings) : settings_(std::move(settings)) {}

TTlsTransport::~TTlsTransport() {
    Close();
}

// The chain check records what it finds and lets the handshake go on;
// AcceptCertificate decides afterwards, so the refusal can say every reason
// and show the fingerprint.
int TTlsTransport::VerifyCallback(int ok, X509_STORE_CTX* store) {
    if (!ok) {
        // The callback is static: the store leads to the session, and the session to this object
        // through the app data that Prepare sets.
        auto* ssl = static_cast<SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = ssl ? static_cast<TTlsTransport*>(SSL_get_app_data(ssl)) : nullptr;
        const long error = X509_STORE_CTX_get_error(store);
        // One error can be reported for several certificates of a chain; it is kept once, so the
        // refusal names it once.
        if (self && std::find(self->verifyErrors_.begin(), self->verifyErrors_.end(), error) ==
                        self->verifyErrors_.end())
            self->verifyErrors_.push_back(error);
    }
    return 1;
}

// On failure the context and session made so far stay in place; Start calls Close, which frees
// them.
bool TTlsTransport::Prepare(const std::string& host) {
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_) {
        lastError_ = TakeOpenSslError("TLS could not be set up.");
        return false;
    }
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    // Servers often close without a TLS goodbye; NNTP's own framing tells a
    // cut reply anyway, so that end of file is a plain close.
    SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // A write may finish one record and report just that, say 16 KiB of 40, and the caller sends
    // the rest. After a wait, the retry may pass the same bytes from another address.
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // With SSL_VERIFY_NONE a client still checks the chain and runs the callback, but a bad result
    // does not end the handshake. Refusing is left to AcceptCertificate, so Start must not report
    // Ready without it.
    SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, &TTlsTransport::VerifyCallback);
    // Several records per read from the socket, as a plain read takes
    // whatever has arrived.
    SSL_CTX_set_read_ahead(context_, 1);
    SSL_CTX_set_default_read_buffer_len(context_, 64 * 1024);
    // The extra file adds to the system's certificates and does not replace them; when it is named
    // but cannot be loaded, the connection fails.
    if (SSL_CTX_set_default_verify_paths(context_) != 1 ||
        (!settings_.ExtraCaFile.empty() &&
         SSL_CTX_load_verify_locations(context_, settings_.ExtraCaFile.c_str(), nullptr) != 1)) {
        lastError_ = TakeOpenSslError("The trusted certificates could not be loaded.");
        return false;
    }
    ssl_ = SSL_new(context_);
    // A missing session leaves bio null too, so the one test below covers both failures.
    BIO* bio = ssl_ ? BIO_new(NoSignalSocketMethod()) : nullptr;
    if (!bio) {
        lastError_ = TakeOpenSslError("TLS could not be set up.");
        return false;
    }
    BIO_set_fd(bio, fd_, BIO_NOCLOSE);
    // The session takes over the BIO for both directions and SSL_free releases it. The descriptor
    // stays with this object because of BIO_NOCLOSE.
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_app_data(ssl_, this);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    if (IsIPAddress(host)) {
        // An address is checked against the certificate's IP entries; SNI
        // carries host names only.
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // The name is checked together with the chain, so a mismatch reaches VerifyCallback like
        // the other errors.
        SSL_set1_host(ssl_, host.c_str());
    }
    return true;
}

TTlsTransport::StartResult TTlsTransport::Start(int fd, const std::string& host, int timeoutMs,
                                                const std::atomic<bool>* interrupt) {
    Close();
    fd_ = fd;
    verifyErrors_.clear();
    refusedFingerprint_.clear();
    lastError_.clear();
    // SSL_get_error looks at this thread's error queue, where an old entry could pass for a
    // failure of this handshake.
    ERR_clear_error();
    if (!Prepare(host)) {
        Close();
        return StartResult::Failed;
    }
    // One deadline covers the whole handshake, however many waits it takes: of 10000 ms, a first
    // wait of 4000 leaves 6000 for the rest.
    const auto deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        const int rc = SSL_connect(ssl_);
        if (rc == 1)
            break;
        const int error = SSL_get_error(ssl_, rc);
        short events = 0;
        if (error == SSL_ERROR_WANT_READ) {
            events = POLLIN;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            events = POLLOUT;
        } else {
            lastError_ = "The TLS handshake failed: " +
                         TakeOpenSslError(error == SSL_ERROR_SYSCALL && errno != 0
                                              ? std::string(std::strerror(errno))
                                              : "the server closed the connection");
            Close();
            return StartResult::Failed;
        }
        switch (WaitForSocket(fd_, events, deadline, interrupt)) {
        case SocketWaitResult::Ready:
            // This continues the outer loop: SSL_connect is called again and goes on from where it
            // stopped.
            continue;
        case SocketWaitResult::TimedOut:
            lastError_ = "The TLS handshake timed out.";
            Close();
            return StartResult::TimedOut;
        case SocketWaitResult::Interrupted:
            lastError_ = "Stopped during the TLS handshake.";
            Close();
            return StartResult::Interrupted;
        case SocketWaitResult::Failed:
            // The text is taken before Close, whose system calls may change errno.
            lastError_ = std::strerror(errno);
            Close();
            return StartResult::Failed;
        }
    }
    // The handshake has succeeded by now even with a bad certificate, but no protocol text has
    // been sent. Close keeps the error text and the fingerprint, which TNntpSocket::Open reads
    // after a refusal.
    if (!AcceptCertificate(host)) {
        Close();
        return StartResult::Refused;
    }
    return StartResult::Ready;
}

bool TTlsTransport::AcceptCertificate(const std::string& host) {
    const std::string fingerprint = LeafFingerprint(ssl_);
    std::vector<std::string> problems;
    if (fingerprint.empty()) {
        problems.push_back("the server sent no certificate");
    } else if (!settings_.TrustedFingerprint.empty()) {
        // A trusted fingerprint decides alone. A match is accepted whatever the chain check
        // recorded, such as an expired or self-signed certificate, and a different certificate is
        // refused even when its chain is valid.
        if (NormalizeFingerprint(settings_.TrustedFingerprint).value_or("") == fingerprint)
            return true;
        problems.push_back("it is not the certificate trusted for this server (" +
                           settings_.TrustedFingerprint + ")");
    } else {
        for (long error : verifyErrors_)
            problems.push_back(CertificateProblem(error));
        const long result = SSL_get_verify_result(ssl_);
        // The session's own result counts just when the callback recorded nothing, so a problem is
        // not listed twice.
        if (problems.empty() && result != X509_V_OK)
            problems.push_back(CertificateProblem(result));
        if (problems.empty())
            return true;
        // CertificateProblem is given the error number alone, so the host name is added to the
        // mismatch text here.
        for (std::string& problem : problems)
            if (problem == CertificateProblem(X509_V_ERR_HOSTNAME_MISMATCH))
                problem += " than " + host;
    }
    refusedFingerprint_ = fingerprint;
    lastError_ = CertificateRefusalText(problems, fingerprint);
    return false;
}

// Needs a live session and the result of the call just made on it. Either wait can follow either
// call, since a Send may first have to read, so the caller must wait for what the status names and
// not for what it was doing.
cTransportIo TTlsTransport::Judge(int result, size_t bytes) {
    if (result == 1)
        return {TransportIo::Done, bytes};
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return {TransportIo::WantRead, 0};
    case SSL_ERROR_WANT_WRITE:
        return {TransportIo::WantWrite, 0};
    case SSL_ERROR_ZERO_RETURN:
        lastError_ = "The connection was closed by the server.";
        return {TransportIo::Closed, 0};
    case SSL_ERROR_SYSCALL:
        if (errno == EINTR)
            return {TransportIo::WantRead, 0};
        // The callers set errno to 0 beforehand, so 0 here means that the socket gave no error and
        // the stream simply ended.
        lastError_ = TakeOpenSslError(errno != 0 ? std::strerror(errno)
                                                 : "The connection was closed by the server.");
        return {TransportIo::Closed, 0};
    default:
        lastError_ = TakeOpenSslError("A TLS error occurred.");
        return {TransportIo::Failed, 0};
    }
}

cTransportIo TTlsTransport::Receive(char* into, size_t room) {
    if (!ssl_) {
        lastError_ = "The connection is closed.";
        return {TransportIo::Closed, 0};
    }
    size_t got = 0;
    // Judge may read errno afterwards, and a value left by some earlier call would give a false
    // reason.
    errno = 0;
    const int result = SSL_read_ex(ssl_, into, room, &got);
    return Judge(result, got);
}

cTransportIo TTlsTransport::Send(const char* data, size_t size) {
    if (!ssl_) {
        lastError_ = "The connection is closed.";
        return {TransportIo::Closed, 0};
    }
    size_t sent = 0;
    errno = 0;
    const int result = SSL_write_ex(ssl_, data, size, &sent);
    return Judge(result, sent);
}

bool TTlsTransport::HasBuffered() const {
    // With read-ahead, whole records can already have left the socket, where poll no longer sees
    // them. SSL_has_pending counts those still undecoded, which SSL_pending would leave out.
    return ssl_ && SSL_has_pending(ssl_) == 1;
}

// Can be called repeatedly, as each handle is reset once released. The goodbye needs the socket,
// so the descriptor is closed last.
void TTlsTransport::Close() {
    if (ssl_) {
        // One try at a goodbye; a server that does not read it loses nothing.
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
        // SSL_shutdown queues an error when the handshake never finished; left there, it could
        // turn up as the reason for a later failure on this thread.
        ERR_clear_error();
    }
    if (context_) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
