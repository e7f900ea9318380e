#!/usr/bin/env bash
# Redraws the README's screenshots under Xvfb: the connection page with the fake edge replaying a
# recorded n2n 3.1.1 session, the log page, the settings page and the diagnostics window.
#   scripts/screenshots.sh            the Linux build (build/) into docs/screenshots/
#   scripts/screenshots.sh windows    the Windows build (build/windows) under wine, with Windows'
#                                     own platform and style, into docs/screenshots/windows/
# Needs the build (./run.sh or ./test.sh makes both) and xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fixtures="${root}/tests/fixtures/edge"
screen=(--auto-servernum --server-args="-screen 0 1280x800x24")
if [ "${1:-}" = "windows" ]; then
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
