#!/usr/bin/env python3
"""Measures the companion's speed limit: downloads the benchmark's NZB file
through a proxy that counts the bytes each connection brings, with a limit
of --limit (bytes a second) over --connections connections. Prints the rate
measured from the first request to the companion's end against the limit, and
each connection's share against a fair one (each should have at least
half of it)."""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from tapproxy import TapProxy  # noqa: E402


class Proxy(TapProxy):
    """Counts the bytes each connection brings from the server, and notes
    when the first BODY went and the last byte came."""

    def __init__(self, host, port):
        self.bytes = []  # per connection, from the server
        self.first = None
        self.last = None
        super().__init__(host, port, chunk=262144)

    def opened(self, connection):
        self.bytes.append(0)

    def from_client(self, connection, data):
        if self.first is None and b"BODY" in data.upper():
            self.first = time.monotonic()

    def from_server(self, connection, data):
        self.bytes[connection] += len(data)
        self.last = time.monotonic()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--home", required=True)
    ap.add_argument("--host", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--nzb", required=True)
    ap.add_argument("--limit", type=int, required=True)
    ap.add_argument("--connections", type=int, default=8)
    args = ap.parse_args()
    proxy = Proxy(args.host, args.port)
    cli = [args.cli, "--home", args.home]
    subprocess.run(cli + ["add-server", "inn", "127.0.0.1", str(proxy.port), "--connections",
                          str(args.connections)], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(cli + ["set-limit", "inn", "off"], check=True, stdout=subprocess.DEVNULL)
    done = subprocess.run(cli + ["download-nzb", "inn", args.nzb, "--limit-rate", str(args.limit)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("ratelimit: the download failed: " + done.stderr[-500:])
    ended = time.monotonic()
    # Until the companion ended, not until the proxy had the last byte: the
    # sockets between them buffer megabytes per connection.
    with proxy.lock:
        counts = [b for b in proxy.bytes if b > 100]
        took = ended - proxy.first
    total = sum(counts)
    rate = total / took
    fair = total / args.connections
    print("ratelimit: %d bytes over %d connections in %.3f s: %.2f MB/s against a limit of %.2f MB/s"
          % (total, len(counts), took, rate / 1048576, args.limit / 1048576))
    print("ratelimit: per connection (MB): %s; fair share %.2f MB, least %.2f MB (%.0f %% of fair)"
          % (" ".join("%.2f" % (b / 1048576) for b in counts), fair / 1048576,
             min(counts) / 1048576, 100 * min(counts) / fair))
    if len(counts) < args.connections or min(counts) < fair / 2:
        print("ratelimit: a connection was starved")
    ideal = total / args.limit
    print("ratelimit: ours %.3f s, peer %.3f s, ratio %.3f" % (took, ideal, took / ideal))


if __name__ == "__main__":
    main()
