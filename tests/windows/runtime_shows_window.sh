#!/usr/bin/env bash
# Starts lanvoy.exe from a copy of the deployable folder under wine, without WINEPATH, and waits for
# its main window on the X display wine draws on: the folder must hold every DLL and plugin the
# program loads. The copy keeps the files the program writes out of the folder that is packed.
#   runtime_shows_window.sh <runtime folder> <window title>
set -uo pipefail
runtime="$1" title="$2"
[ -n "${DISPLAY:-}" ] || { echo "needs the X display wine uses (DISPLAY)" >&2; exit 1; }
export -n WINEPATH
copy="$(mktemp -d)"
trap 'rm -rf "${copy}"' EXIT
cp -r "${runtime}/." "${copy}/"
wine "${copy}/lanvoy.exe" >/dev/null 2>&1 &
program=$!
for _ in $(seq 90); do
    if xwininfo -name "${title}" 2>/dev/null | grep -q "Map State: IsViewable"; then
        kill -9 "${program}" 2>/dev/null
        echo "the main window \"${title}\" appeared"
        exit 0
    fi
    kill -0 "${program}" 2>/dev/null || break
    sleep 1
done
kill -9 "${program}" 2>/dev/null
echo "no window \"${title}\" appeared" >&2
exit 1
