#!/usr/bin/env python3
"""The peer of the yEnc benchmark: sabyenc3 (Debian's python3-sabyenc)
decodes the same article from 64 KiB chunks, as a downloader hands them
over. Prints the best time of RUNS decodes (processor time of the decoding
thread, as ours is measured), sabyenc's SIMD level and
the process's peak memory (KiB); exits 1 on a wrong result."""
import resource
import sys
import time

import sabyenc3


def main():
    encoded_path, original_path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(encoded_path, "rb") as f:
        encoded = f.read()
    with open(original_path, "rb") as f:
        original = f.read()
    block = 64 * 1024
    chunks = [encoded[i:i + block] for i in range(0, len(encoded), block)]
    # The article's end, as the server sends it.
    chunks.append(b".\r\n")
    del encoded
    best = None
    for _ in range(runs):
        start = time.thread_time()
        data, name, crc_ok = sabyenc3.decode_usenet_chunks(chunks)
        seconds = time.thread_time() - start
        best = seconds if best is None else min(best, seconds)
        if data != original or not crc_ok:
            sys.exit("peer: wrong result")
        del data
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%.4f %s %d" % (best, sabyenc3.simd, peak))


if __name__ == "__main__":
    main()
