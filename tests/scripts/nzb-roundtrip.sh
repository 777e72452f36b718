#!/usr/bin/env bash
# NZB files both ways against a real downloader: yEnc binaries posted to the
# private news server are fetched with the companion and exported as an NZB
# file, which nzbget downloads from the same server; its files must equal
# the originals. The other way, the companion downloads an NZB file written
# here (gzip-compressed, segments shuffled, a head and an unknown element)
# and its files must equal the originals too.
# Exit 77 (skipped) without the private server or without nzbget
# (scripts/test provides both).
#   nzb-roundtrip.sh BIN_DIR
set -euo pipefail
HZ_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$HZ_ROOT/scripts/lib/nzbget.sh"
cli="$1/halvorn-zarvo-cli"
if [ -z "${HZ_NNTP_HOST:-}" ] || [ -z "${HZ_INN_NNTPIN:-}" ] || [ -z "${HZ_INN_CTLINND:-}" ]; then
    echo "skipped: no private news server (run through scripts/test)"
    exit 77
fi
if ! command -v nzbget >/dev/null; then
    echo "skipped: nzbget is not installed (scripts/test installs it)"
    exit 77
fi

fail() { echo "nzb-roundtrip: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/hz-nzb-roundtrip.XXXXXX)
trap '[ -n "${HZ_KEEP:-}" ] || rm -rf "$work"' EXIT
group="hz.test.nzb.$$"
INNCONF="$HZ_INN_CONF" "$HZ_INN_CTLINND" -t 30 newgroup "$group" y roundtrip >/dev/null
python3 "$HZ_ROOT/tests/scripts/nzb_feed.py" --socket "$HZ_INN_NNTPIN" --group "$group" \
    --originals "$work/originals" --nzb "$work/written.nzb"

# Every original has an equal file of the same name in folder.
same_as_originals() {
    local original
    for original in "$work"/originals/*; do
        cmp -s "$original" "$1/$(basename "$original")" ||
            fail "$2: $(basename "$original") is missing or differs from the original"
    done
}

home="$work/ours"
"$cli" --home "$home" add-server inn "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" >/dev/null
"$cli" --home "$home" set-limit inn off >/dev/null

# Export: the companion's NZB file, downloaded by nzbget.
"$cli" --home "$home" fetch inn "$group" --nzb "$work/exported.nzb" >"$work/fetch.out" ||
    fail "fetch --nzb failed"
[ "$(grep -c . "$work/fetch.out")" -eq 3 ] || fail "fetch listed: $(cat "$work/fetch.out")"
[ "$(grep -c '<file ' "$work/exported.nzb")" -eq 3 ] || fail "exported: $(cat "$work/exported.nzb")"

nz="$work/nzbget"
hz_nzbget_config "$nz" yes
if ! timeout 120 nzbget -c "$nz/nzbget.conf" "$work/exported.nzb" >"$work/nzbget.out" 2>&1; then
    tail -n 20 "$work/nzbget.out" >&2
    fail "nzbget failed"
fi
downloaded=$(find "$nz/dst" -type f -name "*.bin" -printf '%h\n' | sort -u | head -n 1)
[ -n "$downloaded" ] || { tail -n 20 "$work/nzbget.out" >&2; fail "nzbget wrote no file"; }
same_as_originals "$downloaded" "nzbget"

# Import: an NZB file written here, plain and gzip-compressed.
for nzb in "$work/written.nzb" "$work/written.nzb.gz"; do
    rm -rf "$home/Download"
    mkdir "$home/Download"
    "$cli" --home "$home" download-nzb inn "$nzb" >"$work/import.out" 2>"$work/import.err" ||
        { cat "$work/import.err" >&2; fail "download-nzb $(basename "$nzb") failed"; }
    # The NZB file is one job, in a folder named after it: its folder first,
    # then its three files.
    [ "$(head -n 1 "$work/import.out")" = "$home/Download/written/" ] ||
        fail "job folder: $(cat "$work/import.out")"
    [ "$(grep -c . "$work/import.out")" -eq 4 ] || fail "decoded: $(cat "$work/import.out")"
    same_as_originals "$home/Download/written" "download-nzb $(basename "$nzb")"
done

# A malformed NZB file is refused with the place of the fault.
printf '<?xml version="1.0"?>\n<nzb>\n <file subject="x">\n</nzb>\n' >"$work/broken.nzb"
if "$cli" --home "$home" download-nzb inn "$work/broken.nzb" >/dev/null 2>"$work/broken.err"; then
    fail "a malformed NZB file was accepted"
fi
grep -q "line 4, column" "$work/broken.err" || fail "no line and column: $(cat "$work/broken.err")"
echo "nzb round trip: exported and imported 3 binaries"
