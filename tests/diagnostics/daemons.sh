# Shared by the scripts that start and stop the real STUN servers of the tests. Sourced, not run.
# A server is known by a pid file in the caller's state directory and by its process name, so that
# only a process a script started itself is ever signalled.

# ours <pid-file> <process-name>: the pid file names a running process of that name.
ours() {
    [ -f "$1" ] || return 1
    local pid
    pid="$(cat "$1")"
    [ -n "${pid}" ] && [ "$(cat "/proc/${pid}/comm" 2>/dev/null)" = "$2" ]
}

# stop_daemon <pid-file> <process-name>: ends it (TERM, then KILL after 5 s) and forgets it.
stop_daemon() {
    if ours "$1" "$2"; then
        local pid
        pid="$(cat "$1")"
        kill "${pid}" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "${pid}" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "${pid}" 2>/dev/null || true
    fi
    rm -f "$1"
}

# udp_bound <socket>...: every socket, written as in /proc/net/udp (0100007F:0D96 is
# 127.0.0.1:3478), is bound by some process.
udp_bound() {
    local table
    table="$(cat /proc/net/udp)"
    for socket in "$@"; do
        grep -q " ${socket} " <<<"${table}" || return 1
    done
}

# udp_free <socket>...: none of them is bound, so a server about to start cannot share a port with
# one that some other run left behind.
udp_free() {
    local table
    table="$(cat /proc/net/udp)"
    for socket in "$@"; do
        if grep -q " ${socket} " <<<"${table}"; then
            echo "UDP ${socket} is already bound by another process" >&2
            return 1
        fi
    done
}

# wait_bound <pid-file> <process-name> <log> <socket>...: waits up to 5 s for the server to bind
# them; fails with its log when it exits or does not bind in time.
wait_bound() {
    local pid_file="$1" name="$2" log="$3"
    shift 3
    for _ in $(seq 50); do
        udp_bound "$@" && return 0
        ours "${pid_file}" "${name}" || { echo "${name} exited:" >&2; cat "${log}" >&2; return 1; }
        sleep 0.1
    done
    echo "${name} did not open its ports in time" >&2
    return 1
}
