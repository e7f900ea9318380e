#!/usr/bin/env bash
# Checks what a built Debian package holds: the program with its pictures, the launcher on PATH,
# the desktop entry, the icon, the metadata and documents, the dependencies, and no toolkit folder
# (an installed copy keeps its files in the user's folder).
set -euo pipefail
deb="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

failed=0
listing="$(dpkg-deb -c "$deb")"
expect_entry() {
    grep -qE "$1" <<<"$listing" || { echo "not in the package: $1"; failed=1; }
}
expect_entry '^-rwxr-xr-x .* \./usr/lib/lanvoy/lanvoy$'
expect_entry '^lrwxrwxrwx .* \./usr/bin/lanvoy -> \.\./lib/lanvoy/lanvoy$'
expect_entry '^lrwxrwxrwx .* \./usr/lib/lanvoy/Resource -> \.\./\.\./share/lanvoy/Resource$'
expect_entry '^-rw-r--r-- .* \./usr/share/applications/lanvoy\.desktop$'
expect_entry '^-rw-r--r-- .* \./usr/share/icons/hicolor/scalable/apps/lanvoy\.svg$'
expect_entry '^-rw-r--r-- .* \./usr/share/metainfo/com\.orvane\.lanvoy\.metainfo\.xml$'
expect_entry '^-rw-r--r-- .* \./usr/share/man/man1/lanvoy\.1\.gz$'
expect_entry '^-rw-r--r-- .* \./usr/share/doc/lanvoy/copyright$'
expect_entry '^-rw-r--r-- .* \./usr/share/doc/lanvoy/changelog\.gz$'
expect_entry ' \./usr/share/lanvoy/Resource/icon/Lanvoy\.png$'
expect_entry ' \./usr/share/lanvoy/Resource/icon/Lanvoy_Running\.png$'
if grep -q '/toolkit/$' <<<"$listing"; then
    echo "the package holds a toolkit folder"
    failed=1
fi

depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6core6 libqt6widgets6 libqt6network6 libqt6svg6 qt6-qpa-plugins libcap2 libcap2-bin pkexec; do
    grep -qE "(^|, )${package}( |,|$)" <<<"$depends" || { echo "Depends lacks $package: $depends"; failed=1; }
done
grep -qE "(^|, )qt6-wayland( |,|$)" <<<"$(dpkg-deb -f "$deb" Recommends)" || {
    echo "Recommends lacks qt6-wayland"
    failed=1
}

dpkg-deb -x "$deb" "$out/root"
entry="$out/root/usr/share/applications/lanvoy.desktop"
# Invitation links reach the program as its first argument; a second start completes no launch
# feedback, so the entry asks for none.
for line in 'Exec=lanvoy %u' 'MimeType=x-scheme-handler/lanvoy;' 'Icon=lanvoy' 'Type=Application' 'Categories=Network;'; do
    grep -qx "$line" "$entry" || { echo "desktop entry lacks $line"; failed=1; }
done
if grep -q '^StartupNotify=true' "$entry"; then
    echo "desktop entry asks for launch feedback"
    failed=1
fi
[ "$(readlink -f "$out/root/usr/bin/lanvoy")" = "$out/root/usr/lib/lanvoy/lanvoy" ] || {
    echo "the launcher does not lead to the program"
    failed=1
}
# The program takes its own folder for the base directory only when it finds the pictures there.
[ -f "$out/root/usr/lib/lanvoy/Resource/icon/Lanvoy.png" ] || {
    echo "the pictures cannot be reached from the program's folder"
    failed=1
}
exit "$failed"
