#!/usr/bin/env python3
"""Fills the demo's private news server: pictures drawn here and now, a
text file, one set with a part missing (not listed: it is incomplete), one
picture posted again later (a repost, listed twice), and a few plain posts
that are no part of any binary.

usage: demo-feed.py SOCKET PICTURES-GROUP FILES-GROUP CHAT-GROUP
"""
import math
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from innfeed import Feeder, article, split_in, uuencode_lines  # noqa: E402

POSTERS = ["Mirela Tansk <mirela@example.com>", "Oskar Vellbrin <oskar@example.com>",
           "Juno Aldercrest <juno@example.com>", "Tavi Roumsel <tavi@example.com>"]


def png(width, height, pixel):
    """A truecolour PNG of pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def picture(seed):
    """A sky, a sun and rolling hills, different for every seed."""
    width, height = 240, 160
    hue = (seed * 47) % 255
    sun_x, sun_y, sun_r = 40 + (seed * 37) % 160, 30 + (seed * 13) % 40, 14 + seed % 12
    hill = 0.02 + (seed % 5) * 0.01

    def pixel(x, y):
        ground = height * 0.65 + 14 * math.sin(x * hill + seed)
        if y > ground:
            shade = int(90 + 60 * (y - ground) / height)
            return (30, shade + hue % 60, 40)
        if (x - sun_x) ** 2 + (y - sun_y) ** 2 < sun_r ** 2:
            return (255, 220, 60 + seed * 7 % 100)
        sky = y / ground
        return (int(60 + 120 * sky) % 256, int(110 + 90 * sky) % 256, (200 + hue // 4) % 256)
    return png(width, height, pixel)


def readme():
    lines = ["Halvorn Zarvo demo", "", "This text file was posted in three parts."]
    lines += ["Line %d of the sample text." % n for n in range(1, 400)]
    return ("\n".join(lines) + "\n").encode()


class Poster:
    def __init__(self, socket_path):
        self.feeder = Feeder(socket_path)
        self.count = 0
        self.now = time.time()

    def post(self, group, subject, lines, poster, age_minutes):
        self.count += 1
        date = time.strftime("%a, %d %b %Y %H:%M:%S +0000",
                             time.gmtime(self.now - age_minutes * 60))
        message_id = "<demo.%d.%d@demo.invalid>" % (int(self.now), self.count)
        self.feeder.ihave(message_id.encode(), article(
            [("Path", "demo"), ("From", poster), ("Newsgroups", group), ("Subject", subject),
             ("Message-ID", message_id), ("Date", date)], lines))

    def binary(self, group, name, data, parts, poster, age_minutes, prefix="", skip=()):
        for number, lines in enumerate(split_in(uuencode_lines(name, data), parts), 1):
            if number not in skip:
                self.post(group, "%s%s (%d/%d)" % (prefix, name, number, parts), lines, poster,
                          age_minutes)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    socket_path, pictures, files, chat = sys.argv[1:]
    poster = Poster(socket_path)
    names = ["sunrise", "meadow", "harbour", "glacier", "orchard", "canyon", "lagoon", "dunes",
             "vineyard", "summit", "prairie", "fjord", "delta", "tundra", "savanna", "cliffs",
             "bayou", "steppe", "atoll", "moor"]
    for index, name in enumerate(names):
        poster.binary(pictures, name + ".png", picture(index), 2 + index % 4,
                      POSTERS[index % len(POSTERS)], age_minutes=60 * (len(names) - index))
    # One set with its second part never posted: it is not listed.
    poster.binary(pictures, "incomplete.png", picture(99), 3, POSTERS[1], 30, skip=(2,))
    # The first picture once more, later: a second, newer row.
    poster.binary(pictures, "sunrise.png", picture(0), 2, POSTERS[0], 5, prefix="REPOST: ")
    poster.binary(files, "readme.txt", readme(), 3, POSTERS[2], 90)
    for index, name in enumerate(names[:6]):
        poster.binary(files, name + "-small.png", picture(50 + index), 2, POSTERS[3], 40 + index)
    for index, text in enumerate(["Welcome to the demo server.", "Anyone seen the sunrise set?",
                                  "Plain posts like this one are no part of a binary."]):
        poster.post(chat, "Chat %d" % (index + 1), [text.encode()], POSTERS[index], 10 + index)
        poster.post(pictures, "Re: pictures, round %d" % (index + 1), [text.encode()],
                    POSTERS[index], 20 + index)
    poster.feeder.close()
    print("demo: %d articles posted" % poster.count, file=sys.stderr)


if __name__ == "__main__":
    main()
