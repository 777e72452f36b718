#!/usr/bin/env python3
"""The reference the check is measured against: one connection asking one
STAT at a time, each request waiting for the reply before the next. Prints
the seconds it took for the ids of the file given (one a line)."""
import socket
import sys
import time


def main():
    host, port, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(path) as f:
        ids = [line.strip() for line in f if line.strip()]
    sock = socket.create_connection((host, port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    reader = sock.makefile("rb")
    reader.readline()  # the greeting
    start = time.monotonic()
    found = 0
    for message_id in ids:
        sock.sendall(b"STAT " + message_id.encode() + b"\r\n")
        reply = reader.readline()
        found += reply.startswith(b"223")
    elapsed = time.monotonic() - start
    sock.sendall(b"QUIT\r\n")
    sock.close()
    if found != len(ids):
        print("stat_one_by_one: %d of %d found" % (found, len(ids)), file=sys.stderr)
        sys.exit(1)
    print("%.3f" % elapsed)


if __name__ == "__main__":
    main()
