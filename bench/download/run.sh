#!/usr/bin/env bash
# Download benchmark: 20 binaries of 10 MB random data, uuencoded and posted
# in 250 KB parts to a private INN; times halvorn-zarvo-cli downloading and
# decoding all of them, and nzbget fetching the same articles from an NZB
# file, one connection each. nzbget 21 writes uuencoded bodies undecoded,
# so it does strictly less work than ours.
# HZ_BENCH_FORMAT=yenc posts the binaries yEnc-encoded in 750 KB parts
# instead (bench/download-yenc); nzbget decodes those itself, and every
# file either client writes is compared with its original.
# Needs HZ_ROOT and HZ_BUILD (scripts/bench sets both). HZ_BENCH_RUNS
# (default 2) runs each client that often and keeps the best time.
# Last line: "NAME: ours X s, peer Y s, ratio R" (R = ours / peer).
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
. "$HZ_ROOT/scripts/lib/nzbget.sh"
. "$HZ_ROOT/bench/download/common.sh"
runs=${HZ_BENCH_RUNS:-2}
count=${HZ_BENCH_COUNT:-20}
size=${HZ_BENCH_SIZE:-10000000}
format=${HZ_BENCH_FORMAT:-uu}
name=download
part_bytes=250000
group=hz.bench.download
if [ "$format" = yenc ]; then
    name=download-yenc
    part_bytes=750000
    group=hz.bench.download.yenc
fi
cli="$HZ_BUILD/bin/halvorn-zarvo-cli"

work=$(mktemp -d /tmp/hz-bench-download.XXXXXX)
# innd runs as news and must reach its folder inside.
chmod 755 "$work"
cleanup() {
    "$HZ_ROOT/scripts/inn-server" stop "$work/inn" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
hz_bench_post_binaries

# Ours: a home of its own with the private server in its store, one
# connection like nzbget's.
ours_home="$work/ours"
"$cli" --home "$ours_home" add-server inn "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" --connections 1 >/dev/null
"$cli" --home "$ours_home" set-limit inn off >/dev/null
ours_times=()
for run in $(seq 1 "$runs"); do
    rm -rf "$ours_home/Download"
    mkdir "$ours_home/Download"
    start=$EPOCHREALTIME
    if ! "$cli" --home "$ours_home" download inn "$group" >"$work/ours.out" 2>"$work/ours.err"; then
        cat "$work/ours.err" >&2
        echo "$name: halvorn-zarvo-cli failed" >&2
        exit 1
    fi
    ours_times+=("$(seconds_since "$start")")
    decoded=$(wc -l <"$work/ours.out")
    if [ "$decoded" -ne "$count" ]; then
        echo "$name: ours decoded $decoded of $count binaries" >&2
        exit 1
    fi
    for original in "$work"/originals/*; do
        cmp -s "$original" "$ours_home/Download/$(basename "$original")" ||
            { echo "$name: $(basename "$original") differs from the original" >&2; exit 1; }
    done
    echo "ours, run $run: ${ours_times[-1]} s" >&2
done
ours=$(best "${ours_times[@]}")

# nzbget (set up by scripts/lib/nzbget.sh) checks the CRCs of what it
# decodes itself, as ours does.
crc_check=no
[ "$format" = yenc ] && crc_check=yes
peer=""
if command -v nzbget >/dev/null; then
    peer_times=()
    for run in $(seq 1 "$runs"); do
        nz="$work/nzbget"
        rm -rf "$nz"
        hz_nzbget_config "$nz" "$crc_check"
        compare=no
        [ "$format" = yenc ] && compare=yes
        elapsed=$(nzbget_timed_run "$nz" "$compare") || break
        peer_times+=("$elapsed")
        echo "nzbget, run $run: $elapsed s" >&2
    done
    if [ "${#peer_times[@]}" -eq "$runs" ]; then
        peer=$(best "${peer_times[@]}")
    fi
else
    echo "$name: nzbget is not installed" >&2
fi

megabytes=$(python3 -c "print('%.0f' % ($count * $size / 1e6))")
echo "$count binaries, $megabytes MB decoded; best of $runs runs each, one connection each"
if [ -n "$peer" ]; then
    ratio=$(python3 -c "print('%.2f' % ($ours / $peer))")
    echo "$name: ours $ours s, peer $peer s, ratio $ratio"
else
    echo "$name: ours $ours s, peer n/a s, ratio n/a"
fi
