#!/usr/bin/env bash
# Run through scripts/bench groupfilter (which builds Release into
# $HZ_BUILD): starts a private news server that carries 150,000 groups
# (HZ_BENCH_GROUPS) beside INN's own, then runs the benchmark against it.
# Last line: "groupfilter: ours X s, peer Y s, ratio R" (retrieval).
set -euo pipefail
: "${HZ_ROOT:?run through scripts/bench groupfilter}" "${HZ_BUILD:?run through scripts/bench groupfilter}"
groups=${HZ_BENCH_GROUPS:-150000}
bin="$HZ_BUILD/bin/hz_bench_groupfilter"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }

home=$(mktemp -d /tmp/hz-bench-groupfilter.XXXXXX)
chmod 755 "$home"
cleanup() { "$HZ_ROOT/scripts/inn-server" stop "$home/inn" >/dev/null 2>&1 || true; rm -rf "$home"; }
trap cleanup EXIT
# Names shaped like a real server's: hierarchies of a few levels, some of
# them binaries groups.
python3 - "$groups" >"$home/groups" <<'PY'
import random, sys
count = int(sys.argv[1])
rng = random.Random(7)
tops = ["alt", "comp", "rec", "sci", "soc", "misc", "news", "de", "fr", "uk", "it", "nl"]
words = ["binaries", "pictures", "sounds", "games", "music", "lang", "os", "linux", "photo",
         "nature", "travel", "cooking", "sport", "history", "physics", "chat", "tv", "movies",
         "anime", "cars", "boats", "garden", "books", "test", "retro", "misc", "art", "cats"]
seen = set()
while len(seen) < count:
    name = ".".join([rng.choice(tops)] + rng.sample(words, rng.randint(1, 4)) +
                    [str(rng.randint(0, 9999))])
    seen.add(name)
print("\n".join(sorted(seen)))
PY
eval "$("$HZ_ROOT/scripts/inn-server" start "$home/inn" "$home/groups")"
export QT_QPA_PLATFORM=offscreen
"$bin" "$HZ_NNTP_HOST" "$HZ_NNTP_PORT" "$home/store"
