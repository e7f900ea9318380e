#!/usr/bin/env bash
# Builds the Debian package of a build tree as the named file, replacing the folder it lies in, for
# the checks that follow (package_contents, package_lint).
set -euo pipefail
build="$1"
deb="$2"
out="$(dirname "$deb")"
rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    exit 1
fi
[ -f "$deb" ] || { echo "expected $deb, found:"; ls "$out"; exit 1; }
