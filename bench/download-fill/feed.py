#!/usr/bin/env python3
"""Posts the fill benchmark's binaries: yEnc parts as bench/download/feed.py
makes them, every part to the --all server, and to the --main server all but
a --fill-share of them (spread evenly: the article where the running share
reaches the next whole one), which go to the --fill server instead. Writes the originals and an NZB file by message-id.
"""
import argparse
import os
import random
import runpy
import sys
import time
from xml.sax.saxutils import escape, quoteattr

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "scripts", "lib"))
from innfeed import Feeder, article, yenc_parts  # noqa: E402

# The yEnc encoder of the download benchmark's feeder, so both post alike.
sabyenc_lines = runpy.run_path(os.path.join(here, "..", "download", "feed.py"))["sabyenc_lines"]

FROM = "Bench Poster <bench@example.com>"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--main", required=True)
    ap.add_argument("--fill", required=True)
    ap.add_argument("--all", required=True)
    ap.add_argument("--group", required=True)
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--size", type=int, default=10 * 1000 * 1000)
    ap.add_argument("--part-bytes", type=int, default=750 * 1000)
    ap.add_argument("--fill-share", type=float, default=0.02)
    ap.add_argument("--originals", required=True)
    ap.add_argument("--nzb", required=True)
    args = ap.parse_args()
    os.makedirs(args.originals, exist_ok=True)
    main_feed, fill_feed, all_feed = Feeder(args.main), Feeder(args.fill), Feeder(args.all)
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime())
    now = int(time.time())
    nzb = ['<?xml version="1.0" encoding="utf-8"?>',
           '<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">']
    on_fill = 0
    articles = 0
    for index in range(1, args.count + 1):
        name = "bench%02d.bin" % index
        data = random.Random(index).randbytes(args.size)
        with open(os.path.join(args.originals, name), "wb") as f:
            f.write(data)
        parts = yenc_parts(name, data, args.part_bytes, sabyenc_lines)
        count = len(parts)
        pattern = '"%s" yEnc (%d/%d)'
        nzb.append('<file poster=%s date="%d" subject=%s>' %
                   (quoteattr(FROM), now, quoteattr(pattern % (name, 1, count))))
        nzb.append("<groups><group>%s</group></groups><segments>" % escape(args.group))
        for number, lines in enumerate(parts, 1):
            message_id = "<%s.%d.%d@bench.invalid>" % (name, number, count)
            text = article([("Path", "bench"), ("From", FROM), ("Newsgroups", args.group),
                            ("Subject", pattern % (name, number, count)),
                            ("Message-ID", message_id), ("Date", date)], lines)
            all_feed.ihave(message_id.encode(), text)
            articles += 1
            if int(articles * args.fill_share) != int((articles - 1) * args.fill_share):
                fill_feed.ihave(message_id.encode(), text)
                on_fill += 1
            else:
                main_feed.ihave(message_id.encode(), text)
            nzb.append('<segment bytes="%d" number="%d">%s</segment>' %
                       (len(text), number, escape(message_id[1:-1])))
        nzb.append("</segments></file>")
    nzb.append("</nzb>")
    for feeder in (main_feed, fill_feed, all_feed):
        feeder.close()
    with open(args.nzb, "w") as f:
        f.write("\n".join(nzb) + "\n")
    print("fed %d articles, %d of them only on the fill server" % (articles, on_fill), file=sys.stderr)


if __name__ == "__main__":
    main()
