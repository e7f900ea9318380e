#!/usr/bin/env bash
# Starts or stops Debian's classic STUN server (stund) on 127.0.0.1 and 127.0.0.2, ports 3478/3479,
# for the tests that probe a real peer.   stund.sh start|stop <state-dir>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/daemons.sh"
action="$1"
state_dir="$2"
pid_file="${state_dir}/stund.pid"
mkdir -p "${state_dir}"
# 3478 = 0x0D96 and 3479 = 0x0D97 on 127.0.0.1 (0100007F) and 127.0.0.2 (0200007F).
sockets=(0100007F:0D96 0100007F:0D97 0200007F:0D96 0200007F:0D97)

case "${action}" in
start)
    stop_daemon "${pid_file}" stund
    command -v stund >/dev/null || { echo "stund is not installed (Debian package stun-server)" >&2; exit 1; }
    udp_free "${sockets[@]}"
    stund -h 127.0.0.1 -a 127.0.0.2 >"${state_dir}/stund.log" 2>&1 &
    echo $! >"${pid_file}"
    wait_bound "${pid_file}" stund "${state_dir}/stund.log" "${sockets[@]}" || { stop_daemon "${pid_file}" stund; exit 1; }
    ;;
stop)
    stop_daemon "${pid_file}" stund
    ;;
*)
    echo "usage: $0 start|stop <state-dir>" >&2
    exit 2
    ;;
esac
