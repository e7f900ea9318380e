#!/usr/bin/env bash
# The installer in the wine prefix of the test run, silent throughout: what it installs and
# registers, the installed program started from its Start-menu shortcut, an upgrade over the
# user's settings, and the uninstaller leaving nothing of the program behind.
#   installer_test.sh <setup.exe> <version> <window title> <toolkit expected: 0 or 1>
set -uo pipefail
setup="$1" version="$2" title="$3" with_toolkit="$4"
[ -n "${DISPLAY:-}" ] || { echo "needs the X display wine uses (DISPLAY)" >&2; exit 1; }
export -n WINEPATH

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanvoy'
run_keys=('HKLM\Software\Microsoft\Windows\CurrentVersion\Run' 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run')
install_dir="$(winepath -u 'C:\Program Files\Lanvoy' 2>/dev/null)"
menu_dir="$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Lanvoy' 2>/dev/null)"

# The data of a registry value ("" for the default value), or nothing with a failure status.
reg_value() {
    local selector=(/v "$2") output
    [ -n "$2" ] || selector=(/ve)
    output="$(wine reg query "$1" "${selector[@]}" 2>/dev/null)" || return 1
    printf '%s\n' "${output}" | tr -d '\r' | sed -n 's/^ .*REG_[A-Z_]* *//p'
}

expect_value() {
    local key="$1" name="$2" expected="$3" actual
    actual="$(reg_value "${key}" "${name}")" || { fail "${key} ${name:-(default)} is missing"; return; }
    [ "${actual}" = "${expected}" ] || fail "${key} ${name:-(default)} is \"${actual}\", not \"${expected}\""
}

expect_no_key() {
    wine reg query "$1" >/dev/null 2>&1 && fail "$1 is still there"
}

# The uninstaller runs from a temporary copy of itself; its exit says nothing about the removal.
wait_until_gone() {
    for _ in $(seq 60); do
        [ -e "$1" ] || return 0
        sleep 1
    done
    return 1
}

start_from_menu() {
    local target program
    target="$(strings -n 8 "${menu_dir}/Lanvoy.lnk" | grep -i -m1 '\\lanvoy\.exe$')"
    [ "${target}" = 'C:\Program Files\Lanvoy\lanvoy.exe' ] || { fail "the shortcut names \"${target}\""; return; }
    wine "${target}" >/dev/null 2>&1 &
    program=$!
    for _ in $(seq 90); do
        if xwininfo -name "${title}" 2>/dev/null | grep -q "Map State: IsViewable"; then
            kill -9 "${program}" 2>/dev/null
            wait "${program}" 2>/dev/null
            return
        fi
        kill -0 "${program}" 2>/dev/null || break
        sleep 1
    done
    kill -9 "${program}" 2>/dev/null
    fail "no window \"${title}\" from the installed program"
}

[ -n "${install_dir}" ] && [ -n "${menu_dir}" ] || { echo "winepath gave no folders" >&2; exit 1; }
for key in "${run_keys[@]}"; do
    wine reg add "${key}" /v LanvoyTestNeighbour /d 'C:\other\other.exe' /f >/dev/null 2>&1
done

wine "${setup}" /S || fail "setup.exe /S failed"
files=(lanvoy.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll Resource)
[ "${with_toolkit}" = 1 ] && files+=(toolkit/edge_v3_orvane.exe toolkit/WinIPBroadcast.exe toolkit/LICENSE-n2n.txt
    toolkit/LICENSE-WinIPBroadcast.txt toolkit/toolkit-sources.txt)
for file in "${files[@]}"; do
    [ -e "${install_dir}/${file}" ] || fail "${file} is not installed"
done
for file in toolkit/config.json toolkit/edge.conf; do
    [ -e "${install_dir}/${file}" ] && fail "${file} comes with the package"
done
[ -f "${menu_dir}/Lanvoy.lnk" ] || fail "no Start-menu shortcut"
expect_value "${uninstall_key}" DisplayName Lanvoy
expect_value "${uninstall_key}" DisplayVersion "${version}"
expect_value "${uninstall_key}" Publisher Orvane
expect_value "${uninstall_key}" DisplayIcon 'C:\Program Files\Lanvoy\lanvoy.exe,0'
expect_value "${uninstall_key}" UninstallString '"C:\Program Files\Lanvoy\uninstall.exe"'
expect_value 'HKCR\lanvoy' 'URL Protocol' ''
expect_value 'HKCR\lanvoy\shell\open\command' '' '"C:\Program Files\Lanvoy\lanvoy.exe" "%1"'

start_from_menu

# The user's settings survive an installation over the installed copy.
printf '{"upgrade": "kept"}' >"${install_dir}/toolkit/config.json"
printf -- '-c KeptGroup\r\n' >"${install_dir}/toolkit/edge.conf"
wine "${setup}" /S || fail "the upgrade failed"
[ "$(cat "${install_dir}/toolkit/config.json")" = '{"upgrade": "kept"}' ] || fail "the upgrade changed config.json"
[ "$(cat "${install_dir}/toolkit/edge.conf")" = $'-c KeptGroup\r' ] || fail "the upgrade changed edge.conf"

for key in "${run_keys[@]}"; do
    wine reg add "${key}" /v Lanvoy /d '"C:\Program Files\Lanvoy\lanvoy.exe" auto' /f >/dev/null 2>&1
done
wine "${install_dir}/uninstall.exe" /S
wait_until_gone "${install_dir}" || fail "the program folder is still there"
[ -e "${menu_dir}" ] && fail "the Start-menu folder is still there"
expect_no_key "${uninstall_key}"
expect_no_key 'HKCR\lanvoy'
for key in "${run_keys[@]}"; do
    reg_value "${key}" Lanvoy >/dev/null && fail "${key} still starts Lanvoy"
    expect_value "${key}" LanvoyTestNeighbour 'C:\other\other.exe'
    wine reg delete "${key}" /v LanvoyTestNeighbour /f >/dev/null 2>&1
done

[ "${failures}" -eq 0 ] || exit 1
echo "installed, started from the Start menu, upgraded and removed"
