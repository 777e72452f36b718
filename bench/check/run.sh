#!/usr/bin/env bash
# The availability check over a link like the internet's: 20,000 small
# articles on a private INN, listed by an NZB file, reached through
# bench/link's proxy with a round trip of 40 ms. halvorn-zarvo-cli check-nzb
# asks for all of them with 4 connections (STAT pipelined); the reference is
# one connection asking one STAT at a time, timed for the first 1,000 ids
# and scaled to all of them.
# Needs HZ_ROOT and HZ_BUILD (scripts/bench sets both); HZ_BENCH_COUNT,
# HZ_LINK_RTT_MS and HZ_BENCH_CONNECTIONS change the figures.
# Last line: "check: ours X s, peer Y s, ratio R" (R = ours / reference).
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
. "$HZ_ROOT/scripts/lib/link.sh"
count=${HZ_BENCH_COUNT:-20000}
sample=1000
rtt_ms=${HZ_LINK_RTT_MS:-40}
connections=${HZ_BENCH_CONNECTIONS:-4}
group=hz.bench.check
cli="$HZ_BUILD/bin/halvorn-zarvo-cli"

work=$(mktemp -d /tmp/hz-bench-check.XXXXXX)
# innd runs as news and must reach its folder inside.
chmod 755 "$work"
cleanup() {
    hz_link_stop "$work/link" >/dev/null 2>&1 || true
    "$HZ_ROOT/scripts/inn-server" stop "$work/inn" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
eval "$("$HZ_ROOT/scripts/inn-server" start "$work/inn")"
INNCONF="$HZ_INN_CONF" "$HZ_INN_CTLINND" -s newgroup "$group" y bench
echo "Posting $count articles..." >&2
/usr/bin/python3 "$HZ_ROOT/bench/check/feed.py" --socket "$HZ_INN_NNTPIN" --group "$group" \
    --count "$count" --nzb "$work/check.nzb" --ids "$work/ids"
hz_link_start "$work/link" "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" "$rtt_ms" 0
echo "Link: $rtt_ms ms round trip, on port $HZ_LINK_PORT" >&2

home="$work/ours"
"$cli" --home "$home" add-server inn "$HZ_LINK_HOST" "$HZ_LINK_PORT" \
    --connections "$connections" >/dev/null
start=$EPOCHREALTIME
"$cli" --home "$home" check-nzb inn "$work/check.nzb" >"$work/ours.out" 2>"$work/ours.err" || {
    tail -n 20 "$work/ours.err" >&2
    echo "check: halvorn-zarvo-cli failed" >&2
    exit 1
}
ours=$(python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" \
    "$start" "$EPOCHREALTIME")
# Every article is there: each line's available count equals its articles.
if awk -F'\t' '$2 != $3 || $2 != $4 { bad = 1 } END { exit !bad }' "$work/ours.out"; then
    echo "check: not every article was found" >&2
    exit 1
fi
# The rows only: the NZB file's release line after them sums them again.
checked=$(awk -F'\t' 'NF == 4 { n += $2 } END { print n }' "$work/ours.out")
[ "$checked" -eq "$count" ] || { echo "check: $checked of $count articles checked" >&2; exit 1; }

head -n "$sample" "$work/ids" >"$work/sample"
sampled=$(python3 "$HZ_ROOT/bench/check/stat_one_by_one.py" "$HZ_LINK_HOST" "$HZ_LINK_PORT" \
    "$work/sample")
peer=$(python3 -c "print('%.3f' % ($sampled * $count / $sample))")
ratio=$(python3 -c "print('%.4f' % ($ours / $peer))")
echo "$count message-ids, link $rtt_ms ms; ours with $connections connections;" \
    "one STAT at a time: $sampled s for the first $sample, scaled to $count"
echo "check: ours $ours s, peer $peer s, ratio $ratio"
