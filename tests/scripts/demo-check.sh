#!/usr/bin/env bash
# Brings the demo of scripts/run --demo up and down once, with copies of the
# built programs in a folder of their own (so its store and Options.ini are
# the copy's): the server answers, the entry and the preselection are there,
# the pictures are listed and the incomplete set is not, the program starts
# on it, a second start updates the same entry, and afterwards the server is
# gone. Exit 77 (skipped) where INN2 or root is missing.
#   demo-check.sh BIN_DIR
set -euo pipefail
HZ_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
export HZ_ROOT
built=$1
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/lib/news/bin/innd ] || ! command -v python3 >/dev/null; then
    echo "skipped: needs root, INN2 and python3 (scripts/test installs them)"
    exit 77
fi
. "$HZ_ROOT/scripts/lib/deps.sh"
. "$HZ_ROOT/scripts/lib/demo.sh"

fail() { echo "demo-check: $*" >&2; exit 1; }
top=$(mktemp -d /tmp/hz-demo-check.XXXXXX)
chmod 755 "$top" # the news server runs as news and must reach its folder
work=$top/demo
trap 'hz_demo_down "$work"; rm -rf "$top"' EXIT
bin=$top/bin
mkdir -p "$bin"
# With the build's "portable" file, so the copies keep their store beside them.
cp "$built/halvorn-zarvo" "$built/halvorn-zarvo-cli" "$built/portable" "$bin/"
cli="$bin/halvorn-zarvo-cli"
"$cli" add-server "Other server" news.example.net 119

hz_demo_up "$bin" "$work"
conf=$HZ_INN_CONF
port=$HZ_NNTP_PORT
"$cli" servers | grep -qxF "Local demo server	127.0.0.1	$port	on	2500" || fail "no demo entry: $("$cli" servers)"
"$cli" servers | grep -q "^Other server	news.example.net	119" || fail "the other server changed"
[ "$("$cli" subscribed "Local demo server" | tr '\n' ' ')" = "hz.demo.files hz.demo.pictures " ] ||
    fail "subscriptions: $("$cli" subscribed "Local demo server")"
"$cli" groups "Local demo server" --match hz.demo | grep -qx hz.demo.chat || fail "group list not stored"
grep -qx "LastSelectedServer=Local demo server" "$bin/Options.ini" || fail "server not preselected"
grep -qx "LastSelectedGroup=hz.demo.pictures" "$bin/Options.ini" || fail "group not preselected"

rows=$("$cli" fetch "Local demo server" hz.demo.pictures 2>/dev/null | cut -f1)
[ "$(grep -c . <<<"$rows")" -eq 21 ] || fail "pictures listed: $rows"
grep -qx "REPOST: sunrise.png (1/2)" <<<"$rows" || fail "no repost row"
! grep -q incomplete <<<"$rows" || fail "the incomplete set is listed"
"$cli" fetch "Local demo server" hz.demo.files 2>/dev/null | cut -f1 | grep -qx "readme.txt (1/3)" ||
    fail "no text file"

# The program comes up on the demo (off screen) and stays up.
QT_QPA_PLATFORM=offscreen "$bin/halvorn-zarvo" &
program=$!
sleep 3
kill -0 "$program" 2>/dev/null || fail "the program did not stay up"
kill "$program"
wait "$program" 2>/dev/null || true

# A second start points the same entry at the new port.
hz_demo_down "$work"
hz_demo_up "$bin" "$work"
[ "$("$cli" servers | grep -c "^Local demo server	")" -eq 1 ] || fail "two demo entries"
"$cli" servers | grep -qxF "Local demo server	127.0.0.1	$HZ_NNTP_PORT	on	2500" || fail "entry not updated"
conf=$HZ_INN_CONF
port=$HZ_NNTP_PORT
hz_demo_down "$work"

(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && fail "the server still answers on $port"
if grep -lzxF "INNCONF=$conf" /proc/[0-9]*/environ 2>/dev/null | grep -q .; then
    fail "processes of the demo server are left"
fi
echo "demo-check: up and down once"
