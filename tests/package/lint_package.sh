#!/usr/bin/env bash
# Puts a built Debian package before the checkers a distribution applies: lintian, pedantic, must
# find no error, warning or notice (the hardening of the program shows only as a notice), and the
# AppStream metadata and desktop entry it installs must pass appstreamcli and, where installed,
# desktop-file-validate. Exit status 77 (skipped) where lintian or appstreamcli is missing.
set -euo pipefail
deb="$1"
for tool in lintian appstreamcli; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

failed=0
lintian --pedantic --display-info --fail-on error,warning,info "$deb" || failed=1

dpkg-deb -x "$deb" "$out/root"
metainfo=("$out"/root/usr/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || { echo "no AppStream metadata in the package"; failed=1; }
# The tree as a whole: the metadata, and the desktop entry its launchable names.
appstreamcli validate-tree --no-net --pedantic "$out/root" || failed=1
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$out/root/usr/share/applications/lanvoy.desktop" || failed=1
fi
exit "$failed"
