# The demo of scripts/run --demo: a private news server on loopback, filled
# with sample binaries, and a server entry "Local demo server" pointing at it
# in the store beside the program. Source it after deps.sh (HZ_ROOT set).
#
#   hz_demo_up BIN_DIR WORK_DIR   starts the server under WORK_DIR, fills it,
#                                 makes or updates the entry in BIN_DIR's
#                                 store and preselects it in BIN_DIR's
#                                 Options.ini
#   hz_demo_down WORK_DIR         stops the server and removes WORK_DIR
#
# Nothing outside WORK_DIR and BIN_DIR's store and Options.ini is touched:
# no /etc/news, no other server entry.

hz_demo_server="Local demo server"
hz_demo_pictures=hz.demo.pictures
hz_demo_files=hz.demo.files
hz_demo_chat=hz.demo.chat

# Sets Key=Value lines in one section of an ini file, keeping everything
# else as it is (section and key names ignore case, as the program reads them).
hz_demo_set_ini() {
    python3 - "$@" <<'PY'
import os, sys
path, section, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
values = dict(zip(pairs[0::2], pairs[1::2]))
lines = open(path, encoding="utf-8", errors="surrogateescape").read().splitlines() \
    if os.path.exists(path) else []
out, current, done = [], None, set()

def flush():
    if current is not None and current.lower() == section.lower():
        for key, value in values.items():
            if key.lower() not in done:
                out.append("%s=%s" % (key, value))
                done.add(key.lower())

for line in lines:
    stripped = line.strip()
    if stripped.startswith("[") and stripped.endswith("]"):
        flush()
        current = stripped[1:-1].strip()
    elif current is not None and current.lower() == section.lower() and "=" in line:
        key = line.split("=", 1)[0].strip()
        match = [k for k in values if k.lower() == key.lower()]
        if match:
            out.append("%s=%s" % (match[0], values[match[0]]))
            done.add(key.lower())
            continue
    out.append(line)
flush()
if len(done) < len(values):
    out.append("[%s]" % section)
    current = section
    flush()
with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
    f.write("\n".join(out) + "\n")
PY
}

hz_demo_up() {
    local bin=$1 work=$2
    local cli=("$bin/halvorn-zarvo-cli")
    mkdir -p "$work"
    # innd runs as the user news and must reach its folder inside.
    chmod 755 "$work"
    local exports
    exports=$(hz_sudo "$HZ_ROOT/scripts/inn-server" start "$work/inn") || return 1
    eval "$exports"
    local group
    for group in "$hz_demo_pictures" "$hz_demo_files" "$hz_demo_chat"; do
        hz_sudo env INNCONF="$HZ_INN_CONF" "$HZ_INN_CTLINND" -s newgroup "$group" y demo
    done
    hz_sudo python3 "$HZ_ROOT/scripts/lib/demo-feed.py" "$HZ_INN_NNTPIN" \
        "$hz_demo_pictures" "$hz_demo_files" "$hz_demo_chat"

    # The entry is made once and pointed at this run's port afterwards; the
    # user's other servers are left alone.
    if "${cli[@]}" servers | cut -f1 | grep -qxF "$hz_demo_server"; then
        "${cli[@]}" set-server "$hz_demo_server" "$HZ_NNTP_HOST" "$HZ_NNTP_PORT"
    else
        "${cli[@]}" add-server "$hz_demo_server" "$HZ_NNTP_HOST" "$HZ_NNTP_PORT"
    fi
    for group in "$hz_demo_pictures" "$hz_demo_files"; do
        "${cli[@]}" subscribe "$hz_demo_server" "$group"
    done
    "${cli[@]}" groups "$hz_demo_server" --refresh >/dev/null
    hz_demo_set_ini "$bin/Options.ini" MainWindow \
        LastSelectedServer "$hz_demo_server" LastSelectedGroup "$hz_demo_pictures"
    echo "demo: \"$hz_demo_server\" serves $hz_demo_pictures and $hz_demo_files on" \
        "$HZ_NNTP_HOST:$HZ_NNTP_PORT; press \"Fetch headers for group\"" >&2
}

hz_demo_down() {
    local work=$1
    hz_sudo "$HZ_ROOT/scripts/inn-server" stop "$work/inn" >/dev/null 2>&1 || true
    hz_sudo rm -rf "$work"
}
