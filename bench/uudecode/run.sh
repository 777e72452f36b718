#!/usr/bin/env bash
# A 100 MB random file, uuencoded by sharutils, decoded by UUDecode2 and by
# sharutils' uudecode in turns; the best of five runs of each is compared.
set -euo pipefail
HZ_ROOT=${HZ_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
HZ_BUILD=${HZ_BUILD:-$HZ_ROOT/build-bench}
work=$(mktemp -d /tmp/hz-bench-uudecode.XXXXXX)
trap 'rm -rf "$work"' EXIT

head -c 100000000 /dev/urandom > "$work/original.bin"
uuencode "$work/original.bin" decoded.bin > "$work/input.uue"
echo "input: $(stat -c %s "$work/input.uue") bytes uuencoded, 100000000 bytes decoded"
echo "best of 5 runs, each decoder in a process of its own"
"$HZ_BUILD/bin/hz_bench_uudecode" "$work/input.uue" "$work/original.bin" 5
