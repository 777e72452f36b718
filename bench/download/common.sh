# Shared by the download benchmarks (sourced): a private INN with the
# binaries posted, the check of a client's files against the originals, and
# the timing helpers. The caller sets name, work, group, count, size,
# part_bytes and format, and stops the server in its own clean-up.

# Starts the private INN under $work/inn (its exports stay set) and posts
# the binaries; the originals go to $work/originals, their NZB file to
# $work/bench.nzb.
hz_bench_post_binaries() {
    eval "$("$HZ_ROOT/scripts/inn-server" start "$work/inn")"
    INNCONF="$HZ_INN_CONF" "$HZ_INN_CTLINND" -s newgroup "$group" y bench
    echo "Posting $count binaries of $size bytes ($format) in $((part_bytes / 1000)) KB parts..." >&2
    # Debian's interpreter: the yEnc feed encodes with python3-sabyenc.
    /usr/bin/python3 "$HZ_ROOT/bench/download/feed.py" --socket "$HZ_INN_NNTPIN" --group "$group" \
        --count "$count" --size "$size" --part-bytes "$part_bytes" --format "$format" \
        --originals "$work/originals" --nzb "$work/bench.nzb"
}

# Whether every original has an equal file (by name) under folder.
same_as_originals() {
    local who=$1 folder=$2 original found
    for original in "$work"/originals/*; do
        found=$(find "$folder" -type f -name "$(basename "$original")" | head -n 1)
        if [ -z "$found" ] || ! cmp -s "$original" "$found"; then
            echo "$name: $who's $(basename "$original") differs from the original" >&2
            return 1
        fi
    done
}

seconds_since() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$EPOCHREALTIME"; }
# Runs a command and writes its peak resident memory (kilobytes) to the
# file first named; the command's exit status is kept. GNU time, since a
# wrapper in Python slowed the command it ran by half a second.
with_peak_memory() {
    local into=$1
    shift
    /usr/bin/time -f %M -o "$into" "$@"
}
best() { python3 -c "import sys; print(min(sys.argv[1:], key=float))" "$@"; }

# One nzbget run over $work/bench.nzb with the configuration already in
# folder: prints its elapsed seconds when it downloaded all $count files
# (and, with compare=yes, each equals its original); otherwise says why on
# stderr and returns 1.
nzbget_timed_run() {
    local folder=$1 compare=$2 start elapsed done_count
    start=$EPOCHREALTIME
    if ! timeout 600 nzbget -c "$folder/nzbget.conf" "$work/bench.nzb" >"$work/nzbget.out" 2>&1; then
        tail -n 20 "$work/nzbget.out" >&2
        echo "$name: nzbget failed" >&2
        return 1
    fi
    elapsed=$(seconds_since "$start")
    done_count=$(grep -c '^\[INFO\] Successfully downloaded' "$work/nzbget.out" || true)
    if [ "$done_count" -ne "$count" ]; then
        tail -n 20 "$work/nzbget.out" >&2
        echo "$name: nzbget downloaded $done_count of $count files" >&2
        return 1
    fi
    if [ "$compare" = yes ] && ! same_as_originals nzbget "$folder/dst"; then
        return 1
    fi
    echo "$elapsed"
}
