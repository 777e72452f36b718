#!/usr/bin/env bash
# Speed limit benchmark: 12 yEnc binaries of 10 MB posted to a private INN,
# downloaded by the companion over 8 connections through a limit of
# 20 MB/s (ratelimit.py counts each connection's bytes on the way). The
# measured rate should be within 5 % of the limit, and every connection
# should bring at least half its fair share.
# Needs HZ_ROOT and HZ_BUILD (scripts/bench sets both).
# Last line: "ratelimit: ours X s, peer Y s, ratio R": X the download's
# time, Y the time the limit allows for its bytes (target: R within 0.95 to
# 1.05).
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
. "$HZ_ROOT/bench/download/common.sh"
echo "nproc: $(nproc)"
name=ratelimit
count=${HZ_BENCH_COUNT:-12}
size=${HZ_BENCH_SIZE:-10000000}
part_bytes=750000
format=yenc
group=hz.bench.ratelimit
work=$(mktemp -d /tmp/hz-bench-ratelimit.XXXXXX)
chmod 755 "$work"
cleanup() {
    "$HZ_ROOT/scripts/inn-server" stop "$work/inn" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
hz_bench_post_binaries
python3 "$HZ_ROOT/bench/ratelimit/ratelimit.py" --cli "$HZ_BUILD/bin/halvorn-zarvo-cli" \
    --home "$work/ours" --host "$HZ_NNTP_HOST" --port "$HZ_NNTP_PORT" --nzb "$work/bench.nzb" \
    --limit $((20 * 1024 * 1024)) --connections 8
same_as_originals ours "$work/ours/Download"
