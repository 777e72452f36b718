#!/usr/bin/env python3
"""Posts the download benchmark's binaries to a private INN.

Each binary is random bytes, either uuencoded (lines of 45 bytes, "`" for
zero, as sharutils writes them) and cut on line boundaries into parts of at
most --part-bytes of encoded text, posted as "<name> (k/n)"; or, with
--format yenc, cut into parts of --part-bytes bytes, each yEnc-encoded as
posters do (128-character lines, =ypart, part and file CRCs) and posted as
'"<name>" yEnc (k/n)'. Articles go through innd's local feeding socket
(IHAVE, one connection, so articles are numbered in feeding order). Writes
every original next to the others in --originals and an NZB file listing
the parts by message id, for a peer client.
"""
import argparse
import binascii
import os
import random
import socket
import sys
import time
import zlib
from xml.sax.saxutils import escape, quoteattr

FROM = "Bench Poster <bench@example.com>"


def uuencode_lines(name, data):
    lines = [b"begin 644 " + name.encode()]
    for offset in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[offset:offset + 45], backtick=True).rstrip(b"\n"))
    lines += [b"`", b"end"]
    return lines


def yenc_parts(name, data, part_bytes):
    """The bodies of data as yEnc parts, each a list of lines."""
    import sabyenc3  # Debian's python3-sabyenc: a fast encoder

    count = (len(data) + part_bytes - 1) // part_bytes
    file_crc = zlib.crc32(data)
    parts = []
    for number in range(1, count + 1):
        begin = (number - 1) * part_bytes
        piece = data[begin:begin + part_bytes]
        encoded, crc = sabyenc3.encode(piece)
        lines = [b"=ybegin part=%d total=%d line=128 size=%d name=%s"
                 % (number, count, len(data), name.encode()),
                 b"=ypart begin=%d end=%d" % (begin + 1, begin + len(piece))]
        lines += encoded.split(b"\r\n")
        lines.append(b"=yend size=%d part=%d pcrc32=%08x crc32=%08x"
                     % (len(piece), number, zlib.crc32(piece), file_crc))
        parts.append(lines)
    return parts


def split_parts(lines, part_bytes):
    parts, current, size = [], [], 0
    for line in lines:
        if current and size + len(line) + 2 > part_bytes:
            parts.append(current)
            current, size = [], 0
        current.append(line)
        size += len(line) + 2
    parts.append(current)
    return parts


class Feeder:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.file = self.sock.makefile("rb")
        self.expect(b"200")

    def expect(self, code):
        line = self.file.readline()
        if not line.startswith(code):
            sys.exit("feed: expected %s, got %r" % (code.decode(), line))

    def ihave(self, message_id, article):
        self.sock.sendall(b"IHAVE " + message_id + b"\r\n")
        self.expect(b"335")
        self.sock.sendall(article)
        self.expect(b"235")

    def close(self):
        try:
            self.sock.sendall(b"QUIT\r\n")
        finally:
            self.sock.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--socket", required=True)
    ap.add_argument("--group", required=True)
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--size", type=int, default=10 * 1000 * 1000)
    ap.add_argument("--part-bytes", type=int, default=250 * 1000)
    ap.add_argument("--originals", required=True)
    ap.add_argument("--nzb", required=True)
    ap.add_argument("--format", choices=["uu", "yenc"], default="uu")
    args = ap.parse_args()

    os.makedirs(args.originals, exist_ok=True)
    feeder = Feeder(args.socket)
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime())
    now = int(time.time())
    nzb = ['<?xml version="1.0" encoding="utf-8"?>',
           '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">']
    articles = 0
    for index in range(1, args.count + 1):
        name = "bench%02d.bin" % index
        data = random.Random(index).randbytes(args.size)
        with open(os.path.join(args.originals, name), "wb") as f:
            f.write(data)
        if args.format == "yenc":
            parts = yenc_parts(name, data, args.part_bytes)
            pattern = '"%s" yEnc (%d/%d)'
        else:
            parts = split_parts(uuencode_lines(name, data), args.part_bytes)
            pattern = '%s (%d/%d)'
        count = len(parts)
        nzb.append('<file poster=%s date="%d" subject=%s>' %
                   (quoteattr(FROM), now, quoteattr(pattern % (name, 1, count))))
        nzb.append("<groups><group>%s</group></groups><segments>" % escape(args.group))
        for number, lines in enumerate(parts, 1):
            message_id = "<%s.%d.%d@bench.invalid>" % (name, number, count)
            subject = pattern % (name, number, count)
            head = ("Path: bench\r\nFrom: %s\r\nNewsgroups: %s\r\nSubject: %s\r\n"
                    "Message-ID: %s\r\nDate: %s\r\n\r\n"
                    % (FROM, args.group, subject, message_id, date)).encode()
            # Lines starting with "." are doubled on the wire.
            body = b"\r\n".join(b"." + l if l.startswith(b".") else l for l in lines)
            article = head + body + b"\r\n.\r\n"
            feeder.ihave(message_id.encode(), article)
            articles += 1
            nzb.append('<segment bytes="%d" number="%d">%s</segment>' %
                       (len(article), number, escape(message_id[1:-1])))
        nzb.append("</segments></file>")
    nzb.append("</nzb>")
    feeder.close()
    with open(args.nzb, "w") as f:
        f.write("\n".join(nzb) + "\n")
    print("fed %d binaries in %d articles" % (args.count, articles), file=sys.stderr)


if __name__ == "__main__":
    main()
