#!/usr/bin/env bash
# Starts or stops Debian's classic STUN server (stund) on 127.0.0.1 and 127.0.0.2, ports 3478/3479,
# for the tests that probe a real peer.   stund.sh start|stop <state-dir>
set -euo pipefail
action="$1"
state_dir="$2"
pid_file="${state_dir}/stund.pid"
mkdir -p "${state_dir}"

ours() {
    # Only a process we started and that still runs stund is ever signalled.
    [ -f "${pid_file}" ] || return 1
    local pid
    pid="$(cat "${pid_file}")"
    [ -n "${pid}" ] && [ "$(cat "/proc/${pid}/comm" 2>/dev/null)" = "stund" ]
}

stop() {
    if ours; then
        local pid
        pid="$(cat "${pid_file}")"
        kill "${pid}" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "${pid}" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "${pid}" 2>/dev/null || true
    fi
    rm -f "${pid_file}"
}

listening() {
    # Port 3478 = 0x0D96 and 3479 = 0x0D97 bound on 127.0.0.1 (0100007F) and 127.0.0.2 (0200007F).
    local table
    table="$(cat /proc/net/udp)"
    for socket in 0100007F:0D96 0100007F:0D97 0200007F:0D96 0200007F:0D97; do
        grep -q " ${socket} " <<<"${table}" || return 1
    done
}

case "${action}" in
start)
    stop
    command -v stund >/dev/null || { echo "stund is not installed (Debian package stun-server)" >&2; exit 1; }
    stund -h 127.0.0.1 -a 127.0.0.2 >"${state_dir}/stund.log" 2>&1 &
    echo $! >"${pid_file}"
    for _ in $(seq 50); do
        if listening; then
            exit 0
        fi
        ours || { echo "stund exited:" >&2; cat "${state_dir}/stund.log" >&2; exit 1; }
        sleep 0.1
    done
    echo "stund did not open its ports in time" >&2
    stop
    exit 1
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop <state-dir>" >&2
    exit 2
    ;;
esac
