#!/usr/bin/env bash
# Verify while downloading: a release of stored 7z volumes with par2 at 10 %
# (bench/common/release-fixture.sh) posted yEnc-encoded to a private INN and
# downloaded by the companion from its NZB file, one connection. Ours checks
# every block as it is decoded, so the job is verified the moment its last
# article is in; the peer is `par2 verify` over the same files, which reads
# them all. The companion prints how long after its download the job was
# verified ("release: verified 0.012 s after its download"), timed on its
# steady clock.
# Beside it, the whole download with verification (recovery volumes held
# back, the verify after it) against the same articles downloaded with
# --no-verify (an NZB file without the recovery volumes): what checking the
# blocks costs the download, in elapsed and in processor time. Every file is
# compared with the one posted. The downloads go to a tmpfs (/dev/shm) when
# there is one, so that the shared disk's writeback (other processes' dirty
# pages throttle ours) does not drown that cost.
# Argument: the release's size in MiB (default 1024). Needs HZ_ROOT and
# HZ_BUILD (scripts/bench sets both); HZ_BENCH_RUNS (default 3) runs each
# that often, alternating, and keeps the best.
# Last lines: "download: with verification X s, without Y s, ratio R" and
# "verify: ours X s, peer Y s, ratio R" (R = ours / peer).
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
. "$HZ_ROOT/bench/common/release-fixture.sh"
. "$HZ_ROOT/bench/download/common.sh" # seconds_since, best
size_mb=${1:-1024}
runs=${HZ_BENCH_RUNS:-3}
name=verify
cli="$HZ_BUILD/bin/halvorn-zarvo-cli"
echo "nproc: $(nproc)"

work=$(mktemp -d /tmp/hz-bench-verify.XXXXXX)
chmod 755 "$work" # innd runs as news and must reach its folder inside
downloads=$work
[ -d /dev/shm ] && downloads=$(mktemp -d /dev/shm/hz-bench-verify.XXXXXX)
cleanup() {
    hz_release_stop_inn "$work/inn"
    [ -n "${HZ_BENCH_KEEP:-}" ] || rm -rf "$work" "$downloads"
}
trap cleanup EXIT
hz_release_fixture "$work" "$size_mb" 0 hz.bench.verify

# The run without verification fetches every file named, so it gets an NZB
# file without the recovery volumes: the articles the verified run fetches.
# Of the same name, since the job's folder is named after it.
mkdir "$work/archives"
/usr/bin/python3 - "$HZ_RELEASE_NZB" "$work/archives/release.nzb" <<'PY'
import re, sys
import xml.etree.ElementTree as ET

ns = "http://www.newzbin.com/DTD/2003/nzb"
ET.register_namespace("", ns)
tree = ET.parse(sys.argv[1])
root = tree.getroot()
for file in root.findall("{%s}file" % ns):
    if re.search(r"\.vol\d+\+\d+\.par2\"", file.get("subject")):
        root.remove(file)
tree.write(sys.argv[2], encoding="utf-8", xml_declaration=True)
PY

home="$downloads/home"
"$cli" --home "$home" add-server inn "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" --connections 1 >/dev/null
"$cli" --home "$home" set-limit inn off >/dev/null
folder="$home/Download/release"

# One download-nzb of nzb with the options given; prints its elapsed and
# its processor seconds (user and system). The folder holds the files posted
# (but the recovery volumes) afterwards.
timed_download() {
    local nzb=$1 start elapsed file
    shift
    rm -rf "$home/Download"
    mkdir "$home/Download"
    sync # the last run's writeback is not this one's
    start=$EPOCHREALTIME
    if ! /usr/bin/time -f '%U %S' -o "$work/cpu" \
        "$cli" --home "$home" download-nzb inn "$nzb" "$@" >"$work/cli.out" 2>"$work/cli.err"; then
        tr '\r' '\n' <"$work/cli.err" | tail -n 20 >&2
        echo "$name: halvorn-zarvo-cli failed" >&2
        exit 1
    fi
    elapsed=$(seconds_since "$start")
    for file in "$HZ_RELEASE_FILES"/*; do
        case $file in *.vol*+*.par2) continue ;; esac
        cmp -s "$file" "$folder/$(basename "$file")" ||
            { echo "$name: $(basename "$file") differs from the one posted" >&2; exit 1; }
    done
    echo "$elapsed $(awk '{printf "%.3f", $1 + $2}' "$work/cpu")"
}

with_times=() without_times=() verified_times=() with_cpu=() without_cpu=()
for run in $(seq 1 "$runs"); do
    read -r elapsed cpu <<<"$(timed_download "$HZ_RELEASE_NZB" --no-unpack --keep-archives)"
    [ -n "$cpu" ] || exit 1
    with_times+=("$elapsed") with_cpu+=("$cpu")
    verified=$(tr '\r' '\n' <"$work/cli.err" | sed -n 's/^release: verified \([0-9.]*\) s after its download$/\1/p')
    if [ -z "$verified" ]; then
        tr '\r' '\n' <"$work/cli.err" | tail -n 20 >&2
        echo "$name: the job was not verified" >&2
        exit 1
    fi
    if ls "$folder" | grep -q '\.vol.*+.*\.par2$'; then
        echo "$name: a recovery volume was fetched for a sound release" >&2
        exit 1
    fi
    verified_times+=("$verified")
    read -r elapsed cpu <<<"$(timed_download "$work/archives/release.nzb" --no-verify)"
    [ -n "$cpu" ] || exit 1
    without_times+=("$elapsed") without_cpu+=("$cpu")
    echo "run $run: with verification ${with_times[-1]} s (processor ${with_cpu[-1]} s," \
        "verified $verified s after the download), without ${without_times[-1]} s" \
        "(processor ${without_cpu[-1]} s)" >&2
done

# The peer over the files the last run left: the index and the volumes,
# fresh in the page cache as ours had them.
peer_times=()
for run in $(seq 1 "$runs"); do
    start=$EPOCHREALTIME
    if ! (cd "$folder" && par2 verify -q -q release.par2 >"$work/par2.out" 2>&1); then
        cat "$work/par2.out" >&2
        echo "$name: par2 verify failed" >&2
        exit 1
    fi
    peer_times+=("$(seconds_since "$start")")
    echo "par2 verify, run $run: ${peer_times[-1]} s" >&2
done

with=$(best "${with_times[@]}")
without=$(best "${without_times[@]}")
ours=$(best "${verified_times[@]}")
peer=$(best "${peer_times[@]}")
volumes=$(ls "$HZ_RELEASE_FILES" | grep -c '\.7z\.')
recovery=$(ls "$HZ_RELEASE_FILES" | grep -c '\.vol.*+.*\.par2$')
echo "$size_mb MiB in $volumes stored 7z volumes, par2 at 10 % in $recovery recovery volumes;" \
    "$HZ_RELEASE_ARTICLES articles; one connection; best of $runs runs each"
with_p=$(best "${with_cpu[@]}")
without_p=$(best "${without_cpu[@]}")
echo "download processor time: with verification $with_p s, without $without_p s, ratio" \
    "$(python3 -c "print('%.3f' % ($with_p / $without_p))")"
echo "download: with verification $with s, without $without s, ratio" \
    "$(python3 -c "print('%.3f' % ($with / $without))")"
echo "$name: ours $ours s, peer $peer s, ratio $(python3 -c "print('%.4f' % ($ours / $peer))")"
