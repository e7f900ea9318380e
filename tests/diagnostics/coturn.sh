#!/usr/bin/env bash
# Starts or stops two of Debian's coturn STUN servers for the tests that probe a real peer, both on
# 127.0.0.1 and 127.0.0.2:
#   rfc5780  ports 3478/3479, NAT behaviour discovery on (answers CHANGE-REQUEST, names OTHER-ADDRESS)
#   rfc5389  port 3490, --no-rfc5780: what most public servers are (refuses CHANGE-REQUEST)
# coturn.sh start|stop <state-dir>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/daemons.sh"
action="$1"
state_dir="$2"
mkdir -p "${state_dir}"

# 3478 = 0x0D96, 3479 = 0x0D97, 3490 = 0x0DA2 on 127.0.0.1 (0100007F) and 127.0.0.2 (0200007F).
rfc5780_sockets=(0100007F:0D96 0100007F:0D97 0200007F:0D96 0200007F:0D97)
rfc5389_sockets=(0100007F:0DA2 0200007F:0DA2)

# start_one <name> <port> <alt-port> <extra option>... : one STUN-only server without any state
# outside the state directory.
start_one() {
    local name="$1" port="$2" alt_port="$3"
    shift 3
    turnserver -n --stun-only -L 127.0.0.1 -L 127.0.0.2 -p "${port}" --alt-listening-port "${alt_port}" \
        --no-cli --no-tls --no-dtls --simple-log --log-file "${state_dir}/${name}.log" \
        --pidfile "${state_dir}/${name}.turnserver.pid" --userdb "${state_dir}/${name}.db" "$@" \
        >"${state_dir}/${name}.out" 2>&1 &
    echo $! >"${state_dir}/${name}.pid"
}

stop() {
    stop_daemon "${state_dir}/rfc5780.pid" turnserver
    stop_daemon "${state_dir}/rfc5389.pid" turnserver
}

case "${action}" in
start)
    stop
    command -v turnserver >/dev/null || { echo "turnserver is not installed (Debian package coturn)" >&2; exit 1; }
    udp_free "${rfc5780_sockets[@]}" "${rfc5389_sockets[@]}"
    start_one rfc5780 3478 3479
    start_one rfc5389 3490 3491 --no-rfc5780
    if ! wait_bound "${state_dir}/rfc5780.pid" turnserver "${state_dir}/rfc5780.out" "${rfc5780_sockets[@]}" ||
        ! wait_bound "${state_dir}/rfc5389.pid" turnserver "${state_dir}/rfc5389.out" "${rfc5389_sockets[@]}"; then
        stop
        exit 1
    fi
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop <state-dir>" >&2
    exit 2
    ;;
esac
