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
import os
import random
import sys
import time
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from innfeed import Feeder, article, split_parts, uuencode_lines, yenc_parts  # noqa: E402

FROM = "Bench Poster <bench@example.com>"


def sabyenc_lines(piece):
    """piece yEnc-encoded by Debian's python3-sabyenc (a fast encoder)."""
    import sabyenc3

    encoded, _ = sabyenc3.encode(piece)
    return encoded.split(b"\r\n")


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
            parts = yenc_parts(name, data, args.part_bytes, sabyenc_lines)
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
            text = article([("Path", "bench"), ("From", FROM), ("Newsgroups", args.group),
                            ("Subject", subject), ("Message-ID", message_id), ("Date", date)],
                           lines)
            feeder.ihave(message_id.encode(), text)
            articles += 1
            nzb.append('<segment bytes="%d" number="%d">%s</segment>' %
                       (len(text), number, escape(message_id[1:-1])))
        nzb.append("</segments></file>")
    nzb.append("</nzb>")
    feeder.close()
    with open(args.nzb, "w") as f:
        f.write("\n".join(nzb) + "\n")
    print("fed %d binaries in %d articles" % (args.count, articles), file=sys.stderr)


if __name__ == "__main__":
    main()
