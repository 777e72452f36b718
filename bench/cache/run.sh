#!/usr/bin/env bash
# Runs the header cache benchmark built by scripts/bench into $HZ_BUILD; the
# cache file (some 600 MB) is written under $HZ_BUILD and removed after.
set -euo pipefail
: "${HZ_BUILD:?HZ_BUILD must name the Release build folder}"
export QT_QPA_PLATFORM=offscreen
folder=$(mktemp -d "$HZ_BUILD/bench-cache.XXXXXX")
trap 'rm -rf "$folder"' EXIT
"$HZ_BUILD/bin/hz_bench_cache" "$folder" "$@"
