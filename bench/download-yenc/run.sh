#!/usr/bin/env bash
# 20 binaries of 10 MB posted yEnc-encoded in 750 KB parts to a private INN,
# downloaded and decoded by halvorn-zarvo-cli and by nzbget (which decodes
# yEnc itself), one connection each; every file is compared with its
# original. The download benchmark with its yEnc switch on.
set -euo pipefail
HZ_BENCH_FORMAT=yenc exec "$(dirname "$0")/../download/run.sh"
