#!/usr/bin/env bash
# Runs the one-subject assembly benchmark built by scripts/bench into $HZ_BUILD.
set -euo pipefail
: "${HZ_BUILD:?HZ_BUILD must name the Release build folder}"
exec "$HZ_BUILD/bin/hz_bench_assembly_same" "$@"
