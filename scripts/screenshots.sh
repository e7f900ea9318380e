#!/usr/bin/env bash
# Redraws the README's screenshots (docs/screenshots/*.png) under Xvfb: the connection page with the
# fake edge replaying a recorded n2n 3.1.1 session, the log page and the diagnostics window.
# Needs a build in build/ (./run.sh or ./test.sh makes one) and xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${root}/build/tests/screenshots/make_screenshots"
[ -x "${program}" ] || { echo "build first: ${program} is missing" >&2; exit 1; }
mkdir -p "${root}/docs/screenshots"
export LANVOY_FIXTURES="${root}/tests/fixtures/edge" QT_QPA_PLATFORM=xcb
xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" "${program}" "${root}/docs/screenshots"
