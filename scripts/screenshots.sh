#!/usr/bin/env bash
# Redraws the README's screenshots under Xvfb: the connection page with the fake edge replaying a
# recorded n2n 3.1.1 session, the log page, the settings page and the diagnostics window.
#   scripts/screenshots.sh            the Linux build (build/) into docs/screenshots/
#   scripts/screenshots.sh windows    the Windows build (build/windows) under wine, with Windows'
#                                     own platform and style, into docs/screenshots/windows/
#   scripts/screenshots.sh installed  build/windows/lanvoy-*-setup.exe installed into a fresh wine
#                                     prefix: the first start on a machine without a TAP adapter
#                                     and the window once its prompt is closed, into the same folder
# Needs the build (./run.sh or ./test.sh makes both) and xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fixtures="${root}/tests/fixtures/edge"
screen=(--auto-servernum --server-args="-screen 0 1280x800x24")
# Under the private X server: installs, starts the installed program, and saves its window's part of
# the screen when the adapter prompt is up and again once Escape has closed it.
capture_installed() {
    local setup="$1" output="$2" app
    xcompmgr & # the prompt's shaded backdrop is a translucent window
    wine wineboot --init >/dev/null 2>&1
    wine "${setup}" /S
    wine 'C:\Program Files\Lanvoy\lanvoy.exe' >/dev/null 2>&1 &
    app=$!
    shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
    save_window() {
        local X Y WIDTH HEIGHT
        eval "$(xdotool getwindowgeometry --shell "$(shown '^Lanvoy$')")"
        import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "${output}/$1"
        echo "wrote ${output}/$1"
    }
    for _ in $(seq 180); do [ -n "$(shown '^虚拟网卡提醒')" ] && break; sleep 0.5; done
    [ -n "$(shown '^虚拟网卡提醒')" ] || { echo "the adapter prompt never came" >&2; kill -9 "${app}"; return 1; }
    sleep 1
    save_window first-run-no-adapter.png
    xdotool key Escape
    for _ in $(seq 20); do [ -z "$(shown '^虚拟网卡提醒')" ] && break; sleep 0.5; done
    sleep 1
    save_window installed.png
    kill -9 "${app}"
}

if [ "${1:-}" = "capture-installed" ]; then
    capture_installed "$2" "$3"
elif [ "${1:-}" = "installed" ]; then
    source "${root}/scripts/setup.sh"
    install_missing_packages imagemagick xdotool xcompmgr
    setup="$(ls "${root}"/build/windows/lanvoy-*-setup.exe 2>/dev/null | head -1)"
    [ -f "${setup}" ] || { echo "build first: no build/windows/lanvoy-*-setup.exe" >&2; exit 1; }
    prefix="$(mktemp -d "${TMPDIR:-/tmp}/lanvoy-wine.XXXXXX")"
    trap 'WINEPREFIX="${prefix}" wineserver -k 2>/dev/null || true; rm -rf "${prefix}"' EXIT
    export WINEPREFIX="${prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # Without a network (as root), the first start's update check and announcement ask nobody.
    offline=()
    [ "$(id -u)" -eq 0 ] && offline=(unshare -n sh -c 'ip link set lo up && exec "$@"' sh)
    "${offline[@]}" xvfb-run "${screen[@]}" bash "$0" capture-installed "${setup}" "${root}/docs/screenshots/windows"
elif [ "${1:-}" = "windows" ]; then
    build="${root}/build/windows"
    program="${build}/tests/screenshots/make_screenshots.exe"
    [ -f "${program}" ] || { echo "build first: ${program} is missing" >&2; exit 1; }
    output="${root}/docs/screenshots/windows"
    mkdir -p "${output}"
    qt_bin="$(sed -n 's/^Qt6_DIR:PATH=\(.*\)\/lib\/cmake\/Qt6$/\1\/bin/p' "${build}/CMakeCache.txt")"
    prefix="$(mktemp -d "${TMPDIR:-/tmp}/lanvoy-wine.XXXXXX")"
    trap 'WINEPREFIX="${prefix}" wineserver -k 2>/dev/null || true; rm -rf "${prefix}"' EXIT
    export WINEPREFIX="${prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPATH="Z:${qt_bin};Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
    export LANVOY_FIXTURES="Z:${fixtures}"
    xvfb-run "${screen[@]}" sh -c 'wine wineboot --init >/dev/null 2>&1; wine "$0" "$1"' \
        "${program}" "Z:${output}"
else
    program="${root}/build/tests/screenshots/make_screenshots"
    [ -x "${program}" ] || { echo "build first: ${program} is missing" >&2; exit 1; }
    mkdir -p "${root}/docs/screenshots"
    export LANVOY_FIXTURES="${fixtures}" QT_QPA_PLATFORM=xcb
    xvfb-run "${screen[@]}" "${program}" "${root}/docs/screenshots"
fi
