#!/usr/bin/env bash
# Run through scripts/bench xover-tls (which builds Release into $HZ_BUILD):
# starts a private news server (its TLS port needs an account), feeds
# 100,000 small articles into one group and 40 articles of 1 MB into
# another, and times XOver over TLS through the client and through a raw
# OpenSSL reader, then ARTICLE over TLS and plain. Last line:
# "xover-tls: ours X s, peer Y s, ratio R".
set -euo pipefail
: "${HZ_ROOT:?run through scripts/bench xover-tls}" "${HZ_BUILD:?run through scripts/bench xover-tls}"
articles=${HZ_BENCH_XOVER_ARTICLES:-100000}
bin="$HZ_BUILD/bin/hz_bench_xover_tls"
[ -x "$bin" ] || { echo "missing $bin (is HZ_BUILD_TESTS on?)" >&2; exit 1; }

home=$(mktemp -d /tmp/hz-bench-xover-tls.XXXXXX)
cleanup() { "$HZ_ROOT/scripts/inn-server" stop "$home" >/dev/null 2>&1 || true; rm -rf "$home"; }
trap cleanup EXIT
eval "$("$HZ_ROOT/scripts/inn-server" start "$home")"
"$bin" "$articles"
