#!/usr/bin/env bash
# Repair benchmark: a release of stored 7z volumes with par2 recovery at
# 10 % (bench/common/release-fixture.sh) posted yEnc to a private INN with
# 1 % of its archive articles left unposted while its NZB still lists them,
# as a provider's gaps leave a release. Timed end to end, one connection
# each: halvorn-zarvo-cli download-nzb (par2 index first, the fewest
# recovery volumes fetched, repair by Debian's par2, unpack, clean-up)
# against nzbget (its own par2 repair and its 7-Zip call through Debian's
# 7zz, scripts/lib/nzbget.sh). Each client's unpacked files are compared
# with the originals and the recovery volumes each fetched are printed.
# Should nzbget's 7-Zip call fail with this 7zz, both are timed again
# without the unpack, and the figures say so (HZ_BENCH_UNPACK=no does that
# from the start).
# Argument: the release's size in MB (default 1024). Needs HZ_ROOT and
# HZ_BUILD (scripts/bench sets both). HZ_BENCH_RUNS (default 2) runs each
# client that often and keeps the best time.
# Last line: "repair: ours X s, peer Y s, ratio R" (R = ours / nzbget).
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
size_mb=${1:-1024}
runs=${HZ_BENCH_RUNS:-2}
unpack=${HZ_BENCH_UNPACK:-yes}
name=repair
for program in nzbget 7zz par2; do
    command -v "$program" >/dev/null ||
        { echo "$name: $program is missing (scripts/bench installs it)" >&2; exit 1; }
done
. "$HZ_ROOT/bench/common/release-fixture.sh"
. "$HZ_ROOT/scripts/lib/nzbget.sh"
. "$HZ_ROOT/bench/download/common.sh"
cli="$HZ_BUILD/bin/halvorn-zarvo-cli"
stamped="$HZ_ROOT/bench/repair/stamped.py"
echo "nproc: $(nproc)"

work=$(mktemp -d /tmp/hz-bench-repair.XXXXXX)
# innd runs as news and must reach its folder inside.
chmod 755 "$work"
cleanup() {
    hz_release_stop_inn "$work/inn"
    rm -rf "$work"
}
trap cleanup EXIT
hz_release_fixture "$work" "$size_mb" 1 hz.bench.repair
nzb=$HZ_RELEASE_NZB
echo "release: $size_mb MB in $(find "$HZ_RELEASE_FILES" -name '*.7z.*' | wc -l) volumes," \
    "$HZ_RELEASE_ARTICLES articles, $HZ_RELEASE_DROPPED archive articles left out"

# The seconds at which a stamped output (bench/repair/stamped.py) first (or
# last) has a line matching the pattern, or "-" when none does.
first_at() { awk -v pattern="$2" '$0 ~ pattern { print $1; found = 1; exit } END { if (!found) print "-" }' "$1"; }
last_at() { awk -v pattern="$2" '$0 ~ pattern { at = $1 } END { print (at == "" ? "-" : at) }' "$1"; }
# The bytes of the posted files named, one a line on standard input, and
# how many recovery blocks their names hold: "BYTES bytes in N volumes (+B blocks)".
recovery_summary() {
    local bytes=0 volumes=0 blocks=0 file
    while IFS= read -r file; do
        [ -n "$file" ] || continue
        bytes=$((bytes + $(stat -c %s "$HZ_RELEASE_FILES/$file")))
        volumes=$((volumes + 1))
        blocks=$((blocks + 10#$(sed -E 's/.*\.vol[0-9]+\+([0-9]+)\.par2$/\1/I' <<<"$file")))
    done
    echo "$bytes bytes in $volumes volumes (+$blocks blocks)"
}
# Whether folder holds what the release should end as: the unpacked
# original and nothing else (the intermediates gone), or with unpack=no
# every archive volume as it was posted (repaired).
ended_as_content() {
    local who=$1 folder=$2 file
    if [ "$unpack" = yes ]; then
        cmp -s "$HZ_RELEASE_ORIGINAL" "$folder/$(basename "$HZ_RELEASE_ORIGINAL")" ||
            { echo "$name: $who's unpacked $(basename "$HZ_RELEASE_ORIGINAL") differs from the original" >&2; return 1; }
        file=$(find "$folder" -type f ! -name "$(basename "$HZ_RELEASE_ORIGINAL")" | head -n 1)
        [ -z "$file" ] || { echo "$name: $who left $file behind" >&2; return 1; }
    else
        for file in "$HZ_RELEASE_FILES"/*.7z.*; do
            cmp -s "$file" "$folder/$(basename "$file")" ||
                { echo "$name: $who's repaired $(basename "$file") differs from the posted one" >&2; return 1; }
        done
    fi
}

# Ours: a home of its own with the private server in its store, one
# connection like nzbget's.
ours_home="$work/ours"
"$cli" --home "$ours_home" add-server inn "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" --connections 1 >/dev/null
"$cli" --home "$ours_home" set-limit inn off >/dev/null
# Writes when the companion of pid (started at start, $EPOCHREALTIME) had
# its par2 child running: "FROM TO" in seconds, "-" for what it did not
# see. Polled, since the companion prints no stage lines when its standard
# error is not a terminal; the times are worked out once it has ended.
par2_span() {
    local pid=$1 start=$2 from=- to=-
    while kill -0 "$pid" 2>/dev/null; do
        if pgrep -P "$pid" -x par2 >/dev/null; then
            [ "$from" != - ] || from=$EPOCHREALTIME
        elif [ "$from" != - ] && [ "$to" = - ]; then
            to=$EPOCHREALTIME
        fi
        sleep 0.02
    done
    awk -v start="$start" -v from="$from" -v to="$to" 'BEGIN {
        printf "%s %s\n", from == "-" ? "-" : sprintf("%.3f", from - start),
                          to == "-" ? "-" : sprintf("%.3f", to - start) }'
}

# One run of ours: its elapsed seconds on stdout, where it spent them and
# the recovery it fetched on stderr.
ours_run() {
    local run=$1 start elapsed status folder par2 options=()
    [ "$unpack" = yes ] || options+=(--no-unpack)
    rm -rf "$ours_home/Download"
    mkdir "$ours_home/Download"
    sync
    start=$EPOCHREALTIME
    "$cli" --home "$ours_home" download-nzb inn "$nzb" "${options[@]}" >"$work/ours.out" \
        2> >(/usr/bin/python3 "$stamped" "$start" >"$work/ours.err") &
    local pid=$!
    par2_span "$pid" "$start" >"$work/ours.par2" &
    status=0
    wait "$pid" || status=$?
    elapsed=$(seconds_since "$start")
    # The watcher and the stamper.
    wait
    if [ "$status" -ne 0 ]; then
        tail -n 20 "$work/ours.err" >&2
        echo "$name: halvorn-zarvo-cli failed (exit $status)" >&2
        return 1
    fi
    folder=$(head -n 1 "$work/ours.out")
    ended_as_content ours "$folder" || return 1
    read -r -a par2 <"$work/ours.par2"
    echo "ours, run $run: $elapsed s (download to $(first_at "$work/ours.err" ': (damaged|verified)')," \
        "recovery fetched by $(last_at "$work/ours.err" 'inn: [0-9]+ articles')," \
        "par2 from ${par2[0]} to ${par2[1]}, done at $(last_at "$work/ours.err" ': done')); recovery fetched:" \
        "$(grep -oE '[^/]+\.vol[0-9]+\+[0-9]+\.par2$' "$work/ours.out" | recovery_summary)" >&2
    echo "$elapsed"
}

# nzbget, configured afresh for each run (scripts/lib/nzbget.sh). Leaves
# the file $work/nzbget.unpack-failed (a run is a subshell) when everything
# but its 7-Zip call worked.
nzbget_run() {
    local run=$1 start elapsed status nz="$work/nzbget"
    rm -rf "$nz"
    hz_nzbget_config "$nz" yes
    hz_nzbget_postprocess "$nz" "$unpack"
    sync
    start=$EPOCHREALTIME
    set +e
    timeout 900 nzbget -c "$nz/nzbget.conf" "$nzb" 2>&1 |
        /usr/bin/python3 "$stamped" "$start" >"$work/nzbget.out"
    status=${PIPESTATUS[0]}
    set -e
    elapsed=$(seconds_since "$start")
    if [ "$status" -ne 0 ]; then
        tail -n 20 "$work/nzbget.out" >&2
        echo "$name: nzbget failed (exit $status)" >&2
        return 1
    fi
    if ! grep -q 'Successfully repaired' "$work/nzbget.out"; then
        grep -E 'ERROR|WARNING|Par:' "$work/nzbget.out" | tail -n 20 >&2
        echo "$name: nzbget did not repair the release" >&2
        return 1
    fi
    if [ "$unpack" = yes ] && ! grep -qE 'Unpack for .* successful' "$work/nzbget.out"; then
        grep -E '7-Zip|ERROR|[Uu]npack' "$work/nzbget.out" | tail -n 20 >&2
        touch "$work/nzbget.unpack-failed"
        return 1
    fi
    ended_as_content nzbget "$nz/dst/$(basename "$nzb" .nzb)" || return 1
    echo "nzbget, run $run: $elapsed s (download to $(first_at "$work/nzbget.out" 'completely downloaded')," \
        "recovery fetched by $(last_at "$work/nzbget.out" 'successfully loaded for par-check')," \
        "repair from $(first_at "$work/nzbget.out" 'Repairing '), unpack from $(first_at "$work/nzbget.out" 'Unpacking ')," \
        "done at $(last_at "$work/nzbget.out" '(Cleanup|Unpack|Move) for .* successful')); recovery fetched:" \
        "$(grep -oE 'Unpausing .*\.vol[0-9]+\+[0-9]+\.par2 for par-recovery' "$work/nzbget.out" |
            sed -E 's|^Unpausing .*/([^/]+) for par-recovery$|\1|' | recovery_summary)" >&2
    echo "$elapsed"
}

# Both clients, each best of runs; sets ours and peer. Called as a
# condition, where set -e does not hold: every failure returns by hand.
compare() {
    local ours_times=() peer_times=() run elapsed
    for run in $(seq 1 "$runs"); do
        elapsed=$(ours_run "$run") || return 1
        ours_times+=("$elapsed")
    done
    for run in $(seq 1 "$runs"); do
        elapsed=$(nzbget_run "$run") || return 1
        peer_times+=("$elapsed")
    done
    ours=$(best "${ours_times[@]}")
    peer=$(best "${peer_times[@]}")
}

what="downloaded, repaired and unpacked"
[ "$unpack" = yes ] || what="downloaded and repaired, not unpacked (HZ_BENCH_UNPACK=no)"
if ! compare; then
    [ -e "$work/nzbget.unpack-failed" ] || exit 1
    echo "$name: nzbget's 7-Zip call failed with this 7zz; both timed again without the unpack" >&2
    unpack=no
    what="downloaded and repaired, not unpacked (nzbget's 7-Zip call failed with this 7zz)"
    compare || exit 1
fi
echo "$size_mb MB release, $HZ_RELEASE_DROPPED of $HZ_RELEASE_ARTICLES articles missing, $what;" \
    "best of $runs runs each, one connection each, nproc $(nproc)"
echo "$name: ours $ours s, peer $peer s, ratio $(python3 -c "print('%.2f' % ($ours / $peer))")"
