# A link like the internet's for the benchmarks: bench/link's hz_link_proxy
# between a client and a server on loopback, adding a round trip and a rate
# cap per connection. Source this file; HZ_BUILD must hold the built proxy
# (scripts/bench builds it). Several links can run side by side, each with
# its own folder.
#
#   hz_link_start DIR HOST PORT RTT_MS RATE_MBPS
#       starts a proxy in front of HOST:PORT (RATE_MBPS in megabytes, 10^6
#       bytes, per second and per connection each way; 0 for no cap) and
#       sets HZ_LINK_HOST and HZ_LINK_PORT to the address clients use.
#   hz_link_bytes DIR
#       prints "TO_SERVER TO_CLIENT": the bytes passed each way so far, over
#       every connection (the bytes on the wire, without TCP's headers).
#   hz_link_stop DIR
#       stops the proxy and prints its last figures, one "name value" a
#       line (to_server, to_client, connections, cpu_seconds).

hz_link_start() {
    local dir=$1 host=$2 port=$3 rtt_ms=$4 rate=$5
    local bin="${HZ_BUILD:?}/bin/hz_link_proxy"
    [ -x "$bin" ] || { echo "hz_link_start: missing $bin" >&2; return 1; }
    mkdir -p "$dir"
    rm -f "$dir/port" "$dir/stats"
    "$bin" --target "$host:$port" --rtt-ms "$rtt_ms" --rate-mbps "$rate" \
        --port-file "$dir/port" --stats "$dir/stats" 2>"$dir/log" &
    echo $! >"$dir/pid"
    local tries=0
    until [ -s "$dir/port" ]; do
        if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null || [ $tries -ge 500 ]; then
            cat "$dir/log" >&2
            echo "hz_link_start: the proxy did not start" >&2
            return 1
        fi
        sleep 0.01
        tries=$((tries + 1))
    done
    HZ_LINK_HOST=127.0.0.1
    HZ_LINK_PORT=$(cat "$dir/port")
    export HZ_LINK_HOST HZ_LINK_PORT
}

# The proxy rewrites its stats file (whole, by a rename) on SIGUSR1 with a
# snapshot number one higher; wait for that number to change.
hz_link_snapshot() {
    local dir=$1 before after tries=0
    before=$(awk '$1 == "snapshot" { print $2 }' "$dir/stats" 2>/dev/null || true)
    kill -USR1 "$(cat "$dir/pid")"
    while :; do
        after=$(awk '$1 == "snapshot" { print $2 }' "$dir/stats" 2>/dev/null || true)
        [ -n "$after" ] && [ "$after" != "$before" ] && return 0
        [ $tries -ge 500 ] && { echo "hz_link_bytes: the proxy does not answer" >&2; return 1; }
        sleep 0.01
        tries=$((tries + 1))
    done
}

hz_link_bytes() {
    local dir=$1
    hz_link_snapshot "$dir" || return 1
    awk '$1 == "to_server" { s = $2 } $1 == "to_client" { c = $2 } END { print s, c }' "$dir/stats"
}

hz_link_stop() {
    local dir=$1 pid
    [ -f "$dir/pid" ] || return 0
    pid=$(cat "$dir/pid")
    rm -f "$dir/pid"
    kill -TERM "$pid" 2>/dev/null || return 0
    # wait only knows the shell's own children; poll for the others.
    wait "$pid" 2>/dev/null || true
    local tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 500 ]; do
        sleep 0.01
        tries=$((tries + 1))
    done
    [ -s "$dir/log" ] && cat "$dir/log" >&2
    grep -v '^snapshot' "$dir/stats" 2>/dev/null || true
}
