#!/usr/bin/env bash
# The download queue proved by killing it (queue_kill.py): a 20-binary yEnc
# download killed at random moments and resumed, a torn journal, a full
# disk. Exit 77 (skipped) without the private news server.
#   queue-kill.sh BIN_DIR [--bench]
set -euo pipefail
HZ_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
cli="$1/halvorn-zarvo-cli"
shift
if [ -z "${HZ_NNTP_HOST:-}" ] || [ -z "${HZ_INN_NNTPIN:-}" ] || [ -z "${HZ_INN_CTLINND:-}" ]; then
    echo "skipped: no private news server (run through scripts/test)"
    exit 77
fi
work=$(mktemp -d /tmp/hz-queue-kill.XXXXXX)
trap '[ -n "${HZ_KEEP:-}" ] || rm -rf "$work"' EXIT
group="hz.test.kill.$$"
INNCONF="$HZ_INN_CONF" "$HZ_INN_CTLINND" -t 30 newgroup "$group" y kill >/dev/null
python3 "$HZ_ROOT/tests/scripts/queue_kill.py" --cli "$cli" --socket "$HZ_INN_NNTPIN" \
    --host "$HZ_NNTP_HOST" --port "$HZ_NNTP_PORT" --group "$group" --work "$work" "$@"
