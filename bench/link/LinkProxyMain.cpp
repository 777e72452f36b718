// hz_link_proxy: a loopback proxy that makes a link like the internet's for
// the benchmarks. Every connection accepted on the listening port is passed
// on to the target with half the round trip added in each direction and
// each direction of each connection capped to the rate.
//
//   hz_link_proxy --target HOST:PORT [--listen PORT] [--rtt-ms MS]
//                 [--rate-mbps MB_PER_S] [--port-file FILE] [--stats FILE]
//
// --rate-mbps is in megabytes (10^6 bytes) per second, 0 (the default) for
// no cap. The port (a free one unless --listen names it) goes to the port
// file once the proxy accepts. SIGUSR1 writes the bytes passed each way to
// the stats file (stdout without one); SIGTERM and SIGINT write them and
// stop.
#include "TLinkProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <string>
#include <unistd.h>

namespace {

struct cOptions {
    std::string target_host;
    std::string target_port;
    int listen_port = 0;
    double rtt_ms = 0;
    double rate_mbps = 0;
    std::string port_file;
    std::string stats_file;
};

bool ParseOptions(int argc, char** argv, cOptions& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--target") {
            const std::string target = value;
            const auto colon = target.rfind(':');
            if (colon == std::string::npos) {
                return false;
            }
            options.target_host = target.substr(0, colon);
            options.target_port = target.substr(colon + 1);
        } else if (name == "--listen") {
            options.listen_port = std::atoi(value);
        } else if (name == "--rtt-ms") {
            options.rtt_ms = std::atof(value);
        } else if (name == "--rate-mbps") {
            options.rate_mbps = std::atof(value);
        } else if (name == "--port-file") {
            options.port_file = value;
        } else if (name == "--stats") {
            options.stats_file = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !options.target_host.empty() && options.rtt_ms >= 0 &&
           options.rate_mbps >= 0;
}

int Listen(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 128) != 0) {
        std::perror("hz_link_proxy: listen");
        return -1;
    }
    return fd;
}

int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

int main(int argc, char** argv) {
    // Held from the start, so a stop sent as soon as the port file is there
    // still writes the stats.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGUSR1);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    cOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: hz_link_proxy --target HOST:PORT [--listen PORT] "
                             "[--rtt-ms MS] [--rate-mbps MB_PER_S] [--port-file FILE] "
                             "[--stats FILE]\n");
        return 2;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error =
            getaddrinfo(options.target_host.c_str(), options.target_port.c_str(), &hints, &found);
        error != 0) {
        std::fprintf(stderr, "hz_link_proxy: %s: %s\n", options.target_host.c_str(),
                     gai_strerror(error));
        return 1;
    }
    sockaddr_storage target{};
    std::memcpy(&target, found->ai_addr, found->ai_addrlen);
    const socklen_t target_length = found->ai_addrlen;
    freeaddrinfo(found);

    cLinkShape shape;
    shape.delay_ns = static_cast<std::int64_t>(options.rtt_ms * 1e6 / 2);
    const double bytes_per_second = options.rate_mbps * 1e6;
    shape.bytes_per_ns = bytes_per_second / 1e9;
    // A burst of 5 ms at the rate (at least 64 KiB); room for what is on the
    // way during one delay at the rate, twice over, so the cap and not the
    // queue sets the pace (1 MiB without a cap).
    shape.bucket =
        std::max<std::size_t>(64 * 1024, static_cast<std::size_t>(bytes_per_second / 200));
    shape.queue_limit =
        bytes_per_second > 0
            ? std::max<std::size_t>(
                  256 * 1024,
                  static_cast<std::size_t>(bytes_per_second * options.rtt_ms / 1000) + shape.bucket)
            : 1024 * 1024;

    const int listener = Listen(options.listen_port);
    if (listener < 0) {
        return 1;
    }
    TLinkProxy proxy(listener, target, target_length, shape, options.stats_file);
    if (!options.port_file.empty()) {
        const std::string temporary = options.port_file + ".tmp";
        FILE* out = std::fopen(temporary.c_str(), "w");
        if (out == nullptr) {
            std::perror("hz_link_proxy: port file");
            return 1;
        }
        std::fprintf(out, "%d\n", BoundPort(listener));
        std::fclose(out);
        std::rename(temporary.c_str(), options.port_file.c_str());
    }
    const int status = proxy.Run();
    close(listener);
    return status;
}
