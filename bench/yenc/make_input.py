#!/usr/bin/env python3
"""Writes SIZE random bytes to ORIGINAL and the same bytes yEnc-encoded as
posted (128-character lines, CR LF) to ENCODED. Encoded by sabyenc3, the
peer's own encoder, so the article is what posters send."""
import os
import sys
import zlib

import sabyenc3


def main():
    original_path, encoded_path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = os.urandom(size)
    with open(original_path, "wb") as f:
        f.write(data)
    encoded, crc = sabyenc3.encode(data)
    with open(encoded_path, "wb") as f:
        f.write(b"=ybegin line=128 size=%d name=random.bin\r\n" % size)
        f.write(encoded)
        f.write(b"\r\n=yend size=%d crc32=%08x\r\n" % (size, zlib.crc32(data)))


if __name__ == "__main__":
    main()
