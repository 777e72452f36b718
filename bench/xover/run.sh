#!/usr/bin/env bash
# Run through scripts/bench xover (which builds Release into $HZ_BUILD):
# starts a private news server, feeds 100,000 small articles into one group
# and times SelectGroup + XOver of the whole range through the client and
# through a raw socket. Last line: "xover: ours X s, peer Y s, ratio R".
set -euo pipefail
: "${HZ_ROOT:?run through scripts/bench xover}" "${HZ_BUILD:?run through scripts/bench xover}"
articles=${HZ_BENCH_XOVER_ARTICLES:-100000}
bin="$HZ_BUILD/bin/hz_bench_xover"
[ -x "$bin" ] || { echo "missing $bin (is HZ_BUILD_TESTS on?)" >&2; exit 1; }

home=$(mktemp -d /tmp/hz-bench-xover.XXXXXX)
cleanup() { "$HZ_ROOT/scripts/inn-server" stop "$home" >/dev/null 2>&1 || true; rm -rf "$home"; }
trap cleanup EXIT
eval "$("$HZ_ROOT/scripts/inn-server" start "$home")"
"$bin" "$articles"
