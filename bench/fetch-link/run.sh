#!/usr/bin/env bash
# Run through scripts/bench fetch-link (which builds Release into $HZ_BUILD):
# starts a private news server, feeds 200,000 small articles into one group
# and puts the link proxy (40 ms round trip, 10 MB/s per connection and
# direction) in front of it. Then times halvorn-zarvo-cli fetching and
# assembling the whole group through the link: ours with 4 connections and
# compression against ours with 1 plain connection, the fetch as it was.
# Both must list the same binaries. Prints the bytes on the wire of each.
# Last line: "fetch-link: ours X s, peer Y s, ratio R" (target: R <= 0.3).
#
# HZ_BENCH_FETCH_LINK_ARTICLES (default 200000), HZ_BENCH_LINK_RTT_MS (40),
# HZ_BENCH_LINK_RATE_MBPS (10) and HZ_BENCH_ROUNDS (default 3: the median
# of each is kept) change the set-up.
set -euo pipefail
: "${HZ_ROOT:?run through scripts/bench fetch-link}" "${HZ_BUILD:?run through scripts/bench fetch-link}"
name=fetch-link
articles=${HZ_BENCH_FETCH_LINK_ARTICLES:-200000}
rtt_ms=${HZ_BENCH_LINK_RTT_MS:-40}
rate=${HZ_BENCH_LINK_RATE_MBPS:-10}
rounds=${HZ_BENCH_ROUNDS:-3}
cli="$HZ_BUILD/bin/halvorn-zarvo-cli"
feed="$HZ_BUILD/bin/hz_bench_fetch_link_feed"
for bin in "$cli" "$feed" "$HZ_BUILD/bin/hz_link_proxy"; do
    [ -x "$bin" ] || { echo "$name: missing $bin (is HZ_BUILD_TESTS on?)" >&2; exit 1; }
done
. "$HZ_ROOT/scripts/lib/link.sh"

work=$(mktemp -d /tmp/hz-bench-fetch-link.XXXXXX)
cleanup() {
    hz_link_stop "$work/link" >/dev/null 2>&1 || true
    "$HZ_ROOT/scripts/inn-server" stop "$work/inn" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
# The news server runs as its own user and must reach its folder.
chmod 755 "$work"
mkdir -p "$work/inn"
eval "$("$HZ_ROOT/scripts/inn-server" start "$work/inn")"
group=hz.bench.fetchlink
"$feed" "$group" "$articles"
hz_link_start "$work/link" "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" "$rtt_ms" "$rate"
echo "link: ${rtt_ms} ms round trip, ${rate} MB/s per connection"

home="$work/home"
"$cli" --home "$home" add-server link "$HZ_LINK_HOST" "$HZ_LINK_PORT" >/dev/null
"$cli" --home "$home" set-limit link off >/dev/null

# fetch LABEL OPTION...: one timed fetch; its seconds and wire bytes (as the
# proxy counted them towards the client) go to $work/LABEL.times. The
# header cache is left out: each fetch asks for the whole group.
fetch() {
    local label=$1 before after start seconds
    shift
    before=$(hz_link_bytes "$work/link" | cut -d' ' -f2)
    start=$EPOCHREALTIME
    if ! "$cli" --home "$home" fetch link "$group" --no-cache "$@" >"$work/$label.out" 2>"$work/$label.err"; then
        cat "$work/$label.err" >&2
        echo "$name: the fetch ($label) failed" >&2
        exit 1
    fi
    seconds=$(awk -v a="$EPOCHREALTIME" -v b="$start" 'BEGIN { print a - b }')
    after=$(hz_link_bytes "$work/link" | cut -d' ' -f2)
    echo "$seconds $((after - before))" >>"$work/$label.times"
    printf '%-6s %6.2f s, %10d bytes to the client; %s\n' "$label" "$seconds" \
        $((after - before)) "$(grep '^Overviews over' "$work/$label.err" | tail -1)"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One untimed fetch first: each server process maps the overview data on
# its first XOVER, and the page cache warms up.
fetch warmup --connections 1 --no-compress >/dev/null
for round in $(seq 1 "$rounds"); do
    # The order alternates so that neither side always follows the other.
    if [ $((round % 2)) -eq 1 ]; then
        fetch ours --connections 4
        fetch peer --connections 1 --no-compress
    else
        fetch peer --connections 1 --no-compress
        fetch ours --connections 4
    fi
done
if ! cmp -s "$work/ours.out" "$work/peer.out"; then
    echo "$name: the two fetches listed different binaries" >&2
    exit 1
fi
echo "binaries listed: $(wc -l <"$work/ours.out") (the same both ways)"

ours=$(cut -d' ' -f1 "$work/ours.times" | median)
peer=$(cut -d' ' -f1 "$work/peer.times" | median)
ours_bytes=$(cut -d' ' -f2 "$work/ours.times" | median)
peer_bytes=$(cut -d' ' -f2 "$work/peer.times" | median)
echo "bytes on the wire to the client: compressed $ours_bytes, plain $peer_bytes" \
    "($(awk -v a="$peer_bytes" -v b="$ours_bytes" 'BEGIN { printf "%.1f", a / b }') times fewer)"
printf '%s: ours %.3f s, peer %.3f s, ratio %.2f\n' "$name" "$ours" "$peer" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { print a / b }')"
