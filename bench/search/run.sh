#!/usr/bin/env bash
# Runs the search benchmark built by scripts/bench into $HZ_BUILD.
set -euo pipefail
: "${HZ_BUILD:?HZ_BUILD must name the Release build folder}"
export QT_QPA_PLATFORM=offscreen
exec "$HZ_BUILD/bin/bench_search" "$@"
