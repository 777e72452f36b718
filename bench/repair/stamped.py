#!/usr/bin/env python3
"""Copies standard input to standard output line by line, each line led by
the seconds since START (a shell's $EPOCHREALTIME), so that a benchmark can
tell where a client's run spent its time from what it printed. Lines end at
"\n" or "\r" (the companion redraws its progress line with "\r"); a line is
stamped when it ends, as it is read, without waiting for the next.
"""
import os
import re
import sys
import time

start = float(sys.argv[1])
pending = b""
while True:
    chunk = os.read(0, 65536)
    now = time.time()
    if not chunk:
        break
    pieces = re.split(rb"[\r\n]", pending + chunk)
    pending = pieces.pop()
    for line in pieces:
        if line:
            sys.stdout.buffer.write(b"%.3f %s\n" % (now - start, line))
    sys.stdout.buffer.flush()
if pending:
    sys.stdout.buffer.write(b"%.3f %s\n" % (time.time() - start, pending))
