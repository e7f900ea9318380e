#!/usr/bin/env bash
# Starts lanvoy.exe from the deployable folder under wine on a private X server, without WINEPATH,
# and waits for its main window: the folder must hold every DLL and plugin the program loads.
#   runtime_shows_window.sh <runtime folder> <window title>
set -uo pipefail
runtime="$1" title="$2"
export -n WINEPATH
exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash -c '
    wine "$0/lanvoy.exe" >/dev/null 2>&1 &
    program=$!
    shown=1
    for _ in $(seq 90); do
        if xwininfo -name "$1" 2>/dev/null | grep -q "Map State: IsViewable"; then shown=0; break; fi
        kill -0 "${program}" 2>/dev/null || break
        sleep 1
    done
    kill -9 "${program}" 2>/dev/null
    [ "${shown}" -eq 0 ] && echo "the main window \"$1\" appeared" || echo "no window \"$1\" appeared" >&2
    exit "${shown}"' "${runtime}" "${title}"
