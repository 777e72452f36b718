#!/usr/bin/env bash
# Resume benchmark: the kill loop of tests/scripts/queue_kill.py at a
# benchmark's size (20 yEnc binaries of 250 parts, one connection, a speed
# limit of 1 MB/s that stretches the download of these 10 MB over the 30
# kills), against a private INN of its own. Prints the articles fetched
# over the kills against one clean run (target: a ratio of at most 1.1),
# and the start-up of the
# companion's `queue` with a journal of 10,000 jobs against one with none
# (target: at most 0.3 s more).
# Needs HZ_ROOT and HZ_BUILD (scripts/bench sets both).
# Last line: "resume: ours X s, peer Y s, ratio R": X the start-up with
# 10,000 jobs, Y with none, R the articles' ratio.
set -euo pipefail
: "${HZ_ROOT:?}" "${HZ_BUILD:?}"
echo "nproc: $(nproc)"
work=$(mktemp -d /tmp/hz-bench-resume.XXXXXX)
chmod 755 "$work"
cleanup() {
    "$HZ_ROOT/scripts/inn-server" stop "$work/inn" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/inn"
chmod 755 "$work/inn"
echo hz.bench.resume >"$work/groups"
eval "$("$HZ_ROOT/scripts/inn-server" start "$work/inn" "$work/groups")"
python3 "$HZ_ROOT/tests/scripts/queue_kill.py" --cli "$HZ_BUILD/bin/halvorn-zarvo-cli" \
    --socket "$HZ_INN_NNTPIN" --host "$HZ_NNTP_HOST" --port "$HZ_NNTP_PORT" \
    --group hz.bench.resume --work "$work" --binaries 20 --parts 250 --part-bytes 2000 \
    --connections 1 --rate "${HZ_BENCH_RATE:-1M}" --bench
