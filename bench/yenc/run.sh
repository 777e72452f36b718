#!/usr/bin/env bash
# 100 MB of random data yEnc-encoded as posted (128-character lines), decoded
# in memory by ours and by sabyenc3 (Debian's python3-sabyenc, SIMD), each
# in a process of its own; the best of five decodes of each is compared.
# Times are the processor time of the decoding thread (page faults of the
# output included), so other work on a shared machine does not blur them.
set -euo pipefail
HZ_ROOT=${HZ_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
HZ_BUILD=${HZ_BUILD:-$HZ_ROOT/build-bench}
runs=${HZ_BENCH_RUNS:-5}
size=${HZ_BENCH_SIZE:-100000000}
# Debian's interpreter, where python3-sabyenc lives.
python=/usr/bin/python3
work=$(mktemp -d /tmp/hz-bench-yenc.XXXXXX)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")

"$python" "$here/make_input.py" "$work/original.bin" "$work/input.yenc" "$size"
echo "input: $(stat -c %s "$work/input.yenc") bytes yEnc-encoded, $size bytes decoded"
echo "best of $runs decodes each, in memory, 64 KiB blocks, thread processor time"

read -r ours kernel crclib ours_kib < <("$HZ_BUILD/bin/hz_bench_yenc" "$work/input.yenc" "$work/original.bin" "$runs")
read -r plain _ _ _ < <("$HZ_BUILD/bin/hz_bench_yenc" "$work/input.yenc" "$work/original.bin" "$runs" plain)
read -r peer simd peer_kib < <("$python" "$here/peer.py" "$work/input.yenc" "$work/original.bin" "$runs")

gbs() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2]) / 1e9))" "$size" "$1"; }
echo "ours:  $(gbs "$ours") GB/s ($kernel, CRC by $crclib), peak memory $((ours_kib / 1024)) MiB; plain path $(gbs "$plain") GB/s"
echo "peer:  $(gbs "$peer") GB/s (sabyenc3, $simd), peak memory $((peer_kib / 1024)) MiB"
ratio=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$ours" "$peer")
echo "yenc: ours $ours s, peer $peer s, ratio $ratio"
