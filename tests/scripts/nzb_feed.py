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
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from innfeed import Feeder, article, yenc_parts  # noqa: E402

FROM = "Rúnd Trip <round.trip@example.com>"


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
