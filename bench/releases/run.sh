#!/usr/bin/env bash
# Runs the release grouping benchmark built by scripts/bench into $HZ_BUILD.
set -euo pipefail
: "${HZ_BUILD:?HZ_BUILD must name the Release build folder}"
echo "nproc: $(nproc)"
exec "$HZ_BUILD/bin/hz_bench_releases" "$@"
