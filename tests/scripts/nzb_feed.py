#!/usr/bin/env python3
"""Posts a few yEnc binaries for the NZB round trip to a private INN.

Each binary is random bytes cut into parts, each part yEnc-encoded as
posters do (128-character lines, =ypart, part and file CRCs) and posted as
'"<name>" yEnc (k/n)' through innd's local feeding socket. Writes every
original into --originals and, for the import, an NZB file of its own
(--nzb, and a gzip-compressed copy beside it) listing the parts by
message-id, in a shuffled order, with a head and an element of a later
format version that a reader must skip.
"""
import argparse
import gzip
import os
import random
import sys
import zlib
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from innfeed import Feeder, article  # noqa: E402

FROM = "Rúnd Trip <round.trip@example.com>"


def yenc_line_bytes(piece):
    """The encoded bytes of piece, cut into lines of about 128 characters."""
    lines, line = [], bytearray()
    for i, byte in enumerate(piece):
        c = (byte + 42) % 256
        at_edge = not line or i == len(piece) - 1
        if c in (0, 10, 13, 61) or (c in (9, 32) and at_edge) or (c == 46 and not line):
            line += bytes((61, (c + 64) % 256))
        else:
            line.append(c)
        if len(line) >= 128:
            lines.append(bytes(line))
            line = bytearray()
    if line:
        lines.append(bytes(line))
    return lines


def yenc_parts(name, data, part_bytes):
    count = (len(data) + part_bytes - 1) // part_bytes
    file_crc = zlib.crc32(data)
    parts = []
    for number in range(1, count + 1):
        begin = (number - 1) * part_bytes
        piece = data[begin:begin + part_bytes]
        lines = [b"=ybegin part=%d total=%d line=128 size=%d name=%s"
                 % (number, count, len(data), name.encode()),
                 b"=ypart begin=%d end=%d" % (begin + 1, begin + len(piece))]
        lines += yenc_line_bytes(piece)
        lines.append(b"=yend size=%d part=%d pcrc32=%08x crc32=%08x"
                     % (len(piece), number, zlib.crc32(piece), file_crc))
        parts.append(lines)
    return parts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--socket", required=True)
    ap.add_argument("--group", required=True)
    ap.add_argument("--originals", required=True)
    ap.add_argument("--nzb", required=True)
    args = ap.parse_args()

    rng = random.Random(18)
    os.makedirs(args.originals, exist_ok=True)
    # Names with XML's special characters; the subjects quote them after a
    # non-ASCII prefix, and the poster is not ASCII either.
    names = ["alpha & omega.bin", "it's.bin", "data[1].bin"]
    feeder = Feeder(args.socket)
    entries = []
    for index, name in enumerate(names):
        data = bytes(rng.getrandbits(8) for _ in range(60000 + 25000 * index))
        with open(os.path.join(args.originals, name), "wb") as out:
            out.write(data)
        parts = yenc_parts(name, data, 25000)
        segments = []
        for number, lines in enumerate(parts, 1):
            message_id = "<nzb%d.%d.%d@round.trip>" % (os.getpid(), index, number)
            subject = 'Fotos für <dich> - "%s" yEnc (%d/%d)' % (name, number, len(parts))
            text = article([("From", FROM), ("Newsgroups", args.group), ("Subject", subject),
                            ("Message-ID", message_id), ("Date", "Mon, 14 Dec 2026 10:20:30 GMT"),
                            ("Path", "hz")], lines)
            feeder.ihave(message_id.encode(), text)
            segments.append((number, sum(len(l) + 2 for l in lines), message_id[1:-1]))
        rng.shuffle(segments)
        entries.append((name, len(parts), segments))
    feeder.close()

    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<!DOCTYPE nzb PUBLIC "-//newzBin//DTD NZB 1.1//EN" '
           '"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd">',
           '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">',
           ' <head><meta type="title">Round trip</meta></head>']
    for name, count, segments in entries:
        subject = 'Fotos für <dich> - "%s" yEnc (1/%d)' % (name, count)
        out.append(' <file poster=%s date="1797243630" subject=%s>'
                   % (quoteattr(FROM), quoteattr(subject)))
        out.append('  <groups><group>%s</group></groups>' % escape(args.group))
        out.append('  <segments>')
        for number, size, message_id in segments:
            out.append('   <segment bytes="%d" number="%d">%s</segment>'
                       % (size, number, escape(message_id)))
        out.append('  </segments>')
        out.append('  <future-element kind="ignored"><x/></future-element>')
        out.append(' </file>')
    out.append('</nzb>')
    document = ("\n".join(out) + "\n").encode("utf-8")
    with open(args.nzb, "wb") as f:
        f.write(document)
    with gzip.open(args.nzb + ".gz", "wb") as f:
        f.write(document)


if __name__ == "__main__":
    main()
