#!/usr/bin/env bash
# Builds the Debian package of a build tree into a temporary folder and checks what it holds: the
# program with its folders, the launcher on PATH, the desktop entry, the icon and the dependencies.
# Exit status 77 (skipped) where the Debian tools are missing.
set -euo pipefail
build="$1"
version="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    exit 1
fi
deb="$out/lanvoy_${version}_amd64.deb"
[ -f "$deb" ] || { echo "expected $deb, found:"; ls "$out"; exit 1; }

failed=0
listing="$(dpkg-deb -c "$deb")"
expect_entry() {
    grep -qE "$1" <<<"$listing" || { echo "not in the package: $1"; failed=1; }
}
expect_entry '^-rwxr-xr-x .* \./usr/lib/lanvoy/lanvoy$'
expect_entry '^lrwxrwxrwx .* \./usr/bin/lanvoy -> \.\./lib/lanvoy/lanvoy$'
expect_entry '^-rw-r--r-- .* \./usr/share/applications/lanvoy\.desktop$'
expect_entry '^-rw-r--r-- .* \./usr/share/icons/hicolor/scalable/apps/lanvoy\.svg$'
expect_entry ' \./usr/lib/lanvoy/Resource/icon/Lanvoy\.png$'
expect_entry ' \./usr/lib/lanvoy/Resource/icon/Lanvoy_Running\.png$'
expect_entry '^d.* \./usr/lib/lanvoy/toolkit/$'

depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6core6 libqt6widgets6 libqt6network6 libqt6svg6 qt6-qpa-plugins libcap2 libcap2-bin pkexec; do
    grep -qE "(^|, )${package}( |,|$)" <<<"$depends" || { echo "Depends lacks $package: $depends"; failed=1; }
done

dpkg-deb -x "$deb" "$out/root"
entry="$out/root/usr/share/applications/lanvoy.desktop"
for line in 'Exec=lanvoy' 'Icon=lanvoy' 'Type=Application' 'Categories=Network;'; do
    grep -qx "$line" "$entry" || { echo "desktop entry lacks $line"; failed=1; }
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || failed=1
fi
[ "$(readlink -f "$out/root/usr/bin/lanvoy")" = "$out/root/usr/lib/lanvoy/lanvoy" ] || {
    echo "the launcher does not lead to the program"
    failed=1
}
exit "$failed"
