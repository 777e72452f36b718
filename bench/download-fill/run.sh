#!/usr/bin/env bash
# A download with a fill server over links like the internet's: 20 binaries
# of 10 MB posted yEnc-encoded in 750 KB parts, 2 % of the articles only on
# a second private INN (the fill server), the rest on the first; a third
# holds every article. Each server is reached through a bench/link proxy of
# its own (40 ms round trip, 10 MB/s per connection). Ours downloads the NZB
# file from the first with 8 connections and the fill server with 4, against
# ours with 8 connections on the server that holds every article; every file
# is compared with its original. Prints the articles each server gave.
# Needs HZ_ROOT and HZ_BUILD (scripts/bench sets both); HZ_BENCH_COUNT,
# HZ_BENCH_SIZE, HZ_LINK_RTT_MS and HZ_LINK_RATE_MBPS change the figures.
# Last line: "download-fill: ours X s, peer Y s, ratio R" (R = with fill /
# one server with everything).
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
. "$HZ_ROOT/scripts/lib/link.sh"
. "$HZ_ROOT/bench/download/common.sh"
count=${HZ_BENCH_COUNT:-20}
size=${HZ_BENCH_SIZE:-10000000}
rtt_ms=${HZ_LINK_RTT_MS:-40}
rate_mbps=${HZ_LINK_RATE_MBPS:-10}
name=download-fill
group=hz.bench.download.fill
cli="$HZ_BUILD/bin/halvorn-zarvo-cli"

work=$(mktemp -d /tmp/hz-bench-download-fill.XXXXXX)
chmod 755 "$work" # innd runs as news and must reach its folder inside
cleanup() {
    for link in main fill all; do hz_link_stop "$work/link-$link" >/dev/null 2>&1 || true; done
    for inn in main fill all; do
        "$HZ_ROOT/scripts/inn-server" stop "$work/inn-$inn" >/dev/null 2>&1 || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
declare -A host port socket
for inn in main fill all; do
    eval "$("$HZ_ROOT/scripts/inn-server" start "$work/inn-$inn")"
    INNCONF="$HZ_INN_CONF" "$HZ_INN_CTLINND" -s newgroup "$group" y bench
    host[$inn]=$HZ_NNTP_HOST port[$inn]=$HZ_NNTP_PORT socket[$inn]=$HZ_INN_NNTPIN
done
echo "Posting $count binaries of $size bytes..." >&2
/usr/bin/python3 "$HZ_ROOT/bench/download-fill/feed.py" --main "${socket[main]}" \
    --fill "${socket[fill]}" --all "${socket[all]}" --group "$group" --count "$count" \
    --size "$size" --originals "$work/originals" --nzb "$work/bench.nzb"
declare -A link_port
for inn in main fill all; do
    hz_link_start "$work/link-$inn" "${host[$inn]}" "${port[$inn]}" "$rtt_ms" "$rate_mbps"
    link_port[$inn]=$HZ_LINK_PORT
done

# Runs a download-nzb in home from server; prints the seconds.
timed_download() {
    local home=$1 server=$2 start
    rm -rf "$home/Download"
    mkdir "$home/Download"
    start=$EPOCHREALTIME
    if ! "$cli" --home "$home" download-nzb "$server" "$work/bench.nzb" >"$home.out" 2>"$home.err"; then
        tail -n 20 "$home.err" >&2
        echo "$name: halvorn-zarvo-cli failed" >&2
        exit 1
    fi
    seconds_since "$start"
    same_as_originals "$server" "$home/Download" || exit 1
}

filled="$work/filled"
"$cli" --home "$filled" add-server main 127.0.0.1 "${link_port[main]}" --connections 8 >/dev/null
"$cli" --home "$filled" add-server block 127.0.0.1 "${link_port[fill]}" --connections 4 \
    --fill-only --level 1 >/dev/null
ours=$(timed_download "$filled" main)
sources=$(grep -a 'from fill' "$filled.err" | tr '\r' '\n' | grep 'from fill' | tail -n 1 || true)
echo "with the fill server: $ours s; $sources" >&2

whole="$work/whole"
"$cli" --home "$whole" add-server all 127.0.0.1 "${link_port[all]}" --connections 8 >/dev/null
peer=$(timed_download "$whole" all)
echo "one server with every article: $peer s" >&2

ratio=$(python3 -c "print('%.3f' % ($ours / $peer))")
echo "$count binaries of $size bytes, link $rtt_ms ms, $rate_mbps MB/s per connection;" \
    "articles per server: ${sources:-none from fill}"
echo "$name: ours $ours s, peer $peer s, ratio $ratio"
