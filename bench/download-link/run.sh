#!/usr/bin/env bash
# The download over a link like the internet's: 20 binaries of 10 MB posted
# yEnc-encoded in 750 KB parts to a private INN (as bench/download-yenc
# does), reached through bench/link's proxy with a round trip of 40 ms and
# a cap of 10 MB/s per connection each way. halvorn-zarvo-cli downloads the
# NZB file of the posts with 8 connections, nzbget downloads the same file
# with 8 connections through the same link; every file either writes is
# compared with its original. Prints ours against nzbget and ours against
# the link's own limit: the bytes that crossed it divided by 8 connections
# at the capped rate.
# Needs HZ_ROOT and HZ_BUILD (scripts/bench sets both). HZ_BENCH_RUNS
# (default 1) runs each client that often and keeps the best time;
# HZ_LINK_RTT_MS, HZ_LINK_RATE_MBPS (MB/s per connection) and
# HZ_BENCH_CONNECTIONS change the link and the connection count.
# Last line: "download-link: ours X s, peer Y s, ratio R" (R = ours / peer).
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
. "$HZ_ROOT/scripts/lib/nzbget.sh"
. "$HZ_ROOT/scripts/lib/link.sh"
. "$HZ_ROOT/bench/download/common.sh"
runs=${HZ_BENCH_RUNS:-1}
count=${HZ_BENCH_COUNT:-20}
size=${HZ_BENCH_SIZE:-10000000}
rtt_ms=${HZ_LINK_RTT_MS:-40}
rate_mbps=${HZ_LINK_RATE_MBPS:-10}
connections=${HZ_BENCH_CONNECTIONS:-8}
name=download-link
part_bytes=750000
group=hz.bench.download.link
cli="$HZ_BUILD/bin/halvorn-zarvo-cli"

work=$(mktemp -d /tmp/hz-bench-download-link.XXXXXX)
# innd runs as news and must reach its folder inside.
chmod 755 "$work"
cleanup() {
    hz_link_stop "$work/link" >/dev/null 2>&1 || true
    "$HZ_ROOT/scripts/inn-server" stop "$work/inn" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
format=yenc
hz_bench_post_binaries

hz_link_start "$work/link" "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" "$rtt_ms" "$rate_mbps"
echo "Link: $rtt_ms ms round trip, $rate_mbps MB/s per connection, on port $HZ_LINK_PORT" >&2

# Bytes that crossed the link each way since the figures "before".
link_bytes_since() {
    local before_up=$1 before_down=$2 up down
    read -r up down < <(hz_link_bytes "$work/link")
    echo "$((up - before_up)) $((down - before_down))"
}

# Ours: a home of its own with the link in its store.
ours_home="$work/ours"
"$cli" --home "$ours_home" add-server inn "$HZ_LINK_HOST" "$HZ_LINK_PORT" \
    --connections "$connections" >/dev/null
"$cli" --home "$ours_home" set-limit inn off >/dev/null
ours_times=()
ours_wire=""
for run in $(seq 1 "$runs"); do
    rm -rf "$ours_home/Download"
    mkdir "$ours_home/Download"
    read -r up0 down0 < <(hz_link_bytes "$work/link")
    start=$EPOCHREALTIME
    if ! with_peak_memory "$work/ours.rss" "$cli" --home "$ours_home" download-nzb inn "$work/bench.nzb" \
        >"$work/ours.out" 2>"$work/ours.err"; then
        tail -n 20 "$work/ours.err" >&2
        echo "$name: halvorn-zarvo-cli failed" >&2
        exit 1
    fi
    ours_times+=("$(seconds_since "$start")")
    ours_wire=$(link_bytes_since "$up0" "$down0")
    same_as_originals ours "$ours_home/Download" || exit 1
    echo "ours, run $run: ${ours_times[-1]} s (bytes to the server, to the client: $ours_wire)," \
        "peak memory $(($(cat "$work/ours.rss") / 1024)) MB" >&2
done
ours=$(best "${ours_times[@]}")

# nzbget (scripts/lib/nzbget.sh's set-up, through the link, with the same
# connection count) checks the CRCs of what it decodes, as ours does.
peer=""
if command -v nzbget >/dev/null; then
    peer_times=()
    for run in $(seq 1 "$runs"); do
        nz="$work/nzbget"
        rm -rf "$nz"
        HZ_NNTP_HOST=$HZ_LINK_HOST HZ_NNTP_PORT=$HZ_LINK_PORT hz_nzbget_config "$nz" yes
        sed -i "s/^Server1.Connections=.*/Server1.Connections=$connections/" "$nz/nzbget.conf"
        read -r up0 down0 < <(hz_link_bytes "$work/link")
        elapsed=$(nzbget_timed_run "$nz" yes) || break
        peer_wire=$(link_bytes_since "$up0" "$down0")
        peer_times+=("$elapsed")
        echo "nzbget, run $run: $elapsed s (bytes to the server, to the client: $peer_wire)" >&2
    done
    if [ "${#peer_times[@]}" -eq "$runs" ]; then
        peer=$(best "${peer_times[@]}")
    fi
else
    echo "$name: nzbget is not installed" >&2
fi

# The link's own limit: what ours moved towards the client, at the capped
# rate on every connection at once.
read -r _ ours_down <<<"$ours_wire"
limit=$(python3 -c "print('%.3f' % ($ours_down / ($connections * $rate_mbps * 1e6)))")
link_ratio=$(python3 -c "print('%.2f' % ($ours / $limit))")
megabytes=$(python3 -c "print('%.0f' % ($count * $size / 1e6))")
echo "$count binaries, $megabytes MB decoded, $ours_down bytes over the link to ours;" \
    "link $rtt_ms ms, $rate_mbps MB/s per connection; ours with $connections connections," \
    "nzbget with $connections; best of $runs runs each"
echo "peak memory of ours: $(($(cat "$work/ours.rss") / 1024)) MB with $connections connections"
echo "$name: link limit $limit s ($connections x $rate_mbps MB/s), ours $ours s, ratio $link_ratio"
if [ -n "$peer" ]; then
    ratio=$(python3 -c "print('%.2f' % ($ours / $peer))")
    echo "$name: ours $ours s, peer $peer s, ratio $ratio"
else
    echo "$name: ours $ours s, peer n/a s, ratio n/a"
fi
