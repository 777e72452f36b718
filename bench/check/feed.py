#!/usr/bin/env python3
"""Posts the availability check benchmark's articles to a private INN.

--count small articles, one line each, in files of --per-file parts, through
innd's local feeding socket; writes an NZB file listing them by message-id.
"""
import argparse
import os
import sys
import time
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from innfeed import Feeder, article  # noqa: E402

FROM = "Bench Poster <bench@example.com>"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--socket", required=True)
    ap.add_argument("--group", required=True)
    ap.add_argument("--count", type=int, default=20000)
    ap.add_argument("--per-file", type=int, default=100)
    ap.add_argument("--nzb", required=True)
    ap.add_argument("--ids", required=True)
    args = ap.parse_args()
    feeder = Feeder(args.socket)
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime())
    now = int(time.time())
    nzb = ['<?xml version="1.0" encoding="utf-8"?>',
           '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">']
    ids = []
    files = (args.count + args.per_file - 1) // args.per_file
    for index in range(1, files + 1):
        parts = min(args.per_file, args.count - (index - 1) * args.per_file)
        name = "check%04d.bin" % index
        nzb.append('<file poster=%s date="%d" subject=%s>' %
                   (quoteattr(FROM), now, quoteattr('"%s" yEnc (1/%d)' % (name, parts))))
        nzb.append("<groups><group>%s</group></groups><segments>" % escape(args.group))
        for number in range(1, parts + 1):
            message_id = "<%s.%d@check.invalid>" % (name, number)
            subject = '"%s" yEnc (%d/%d)' % (name, number, parts)
            text = article([("Path", "bench"), ("From", FROM), ("Newsgroups", args.group),
                            ("Subject", subject), ("Message-ID", message_id), ("Date", date)],
                           [b"x"])
            feeder.ihave(message_id.encode(), text)
            ids.append(message_id)
            nzb.append('<segment bytes="%d" number="%d">%s</segment>' %
                       (len(text), number, escape(message_id[1:-1])))
        nzb.append("</segments></file>")
    nzb.append("</nzb>")
    feeder.close()
    with open(args.nzb, "w") as f:
        f.write("\n".join(nzb) + "\n")
    with open(args.ids, "w") as f:
        f.write("\n".join(ids) + "\n")
    print("fed %d articles in %d files" % (len(ids), files), file=sys.stderr)


if __name__ == "__main__":
    main()
