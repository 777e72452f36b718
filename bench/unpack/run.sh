#!/usr/bin/env bash
# Runs the unpack benchmark built by scripts/bench into $HZ_BUILD: a volume
# set of stored (-mx0) random data, as posted releases mostly are, made here
# with 7zz, unpacked by ours and by `7zz x` into the same file system, the
# better of two runs each. A compressed text set is timed beside it for
# information. Argument: the random data's size in MB (default 1024).
set -euo pipefail
: "${HZ_BUILD:?HZ_BUILD must name the Release build folder}"
size_mb=${1:-1024}
command -v 7zz >/dev/null || { echo "7zz is missing: install the package 7zip" >&2; exit 1; }
echo "nproc: $(nproc)"
work=$(mktemp -d "${TMPDIR:-/tmp}/hz-bench-unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
min() { awk -v a="$1" -v b="$2" 'BEGIN{print (a=="" || b<a) ? b : a}'; }

# compare FOLDER FIRSTVOLUME: three rounds of ours then 7zz, each after a
# sync so neither pays for the other's (or the set's own) writeback; sets
# $ours and $peer to the best time of each, in seconds. The last round's
# files stay for the comparison.
compare() {
    local folder=$1 first=$2 t0 t1
    ours="" peer=""
    for _ in 1 2 3; do
        find "$folder" -mindepth 1 -not -name '*.7z.*' -exec rm -rf {} + 2>/dev/null || true
        sync
        ours=$(min "$ours" "$("$HZ_BUILD/bin/hz_bench_unpack" "$folder" | awk '{print $2}')")
        rm -rf "$folder/peer"
        sync
        t0=$(now)
        7zz x -y -bso0 -bsp0 -o"$folder/peer" "$folder/$first"
        t1=$(now)
        peer=$(min "$peer" "$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b-a}')")
    done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }

# Random data fast: AES-CTR over zeros (openssl ends on the closed pipe).
mkdir "$work/random" "$work/text"
set +o pipefail
openssl enc -aes-128-ctr -pass pass:hz -nosalt -pbkdf2 </dev/zero 2>/dev/null |
    head -c $((size_mb << 20)) >"$work/random/release.bin"
set -o pipefail
(cd "$work/random" && 7zz a -bso0 -bsp0 -mx0 -v100m release.7z release.bin && rm release.bin)
# A quarter of the size in text lines of ~50 bytes.
seq 1 $((size_mb * 5000)) | sed 's/$/ is a line of text in a compressible file/' \
    >"$work/text/notes.txt"
text_mb=$(($(stat -c %s "$work/text/notes.txt") >> 20))
(cd "$work/text" && 7zz a -bso0 -bsp0 -mx5 -v50m notes.7z notes.txt && rm notes.txt)
echo "random: $size_mb MB in $(ls "$work/random" | wc -l) volumes of 100 MB (-mx0);" \
    "text: $text_mb MB in $(du -m -c "$work"/text/notes.7z.* | tail -1 | cut -f1) MB (-mx5)"

compare "$work/text" notes.7z.001
echo "unpack text (for information): ours $ours s, peer $peer s, ratio $(ratio "$ours" "$peer")"
cmp -s "$work/text/notes.txt" "$work/text/peer/notes.txt" ||
    { echo "unpack: ours and 7zz made different text files" >&2; exit 1; }
rm -rf "$work/text"

compare "$work/random" release.7z.001
# Both unpacked the same bytes.
cmp -s "$work/random/release.bin" "$work/random/peer/release.bin" ||
    { echo "unpack: ours and 7zz made different files" >&2; exit 1; }
echo "unpack: ours $ours s, peer $peer s, ratio $(ratio "$ours" "$peer")"
