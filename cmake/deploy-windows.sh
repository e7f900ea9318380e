#!/usr/bin/env bash
# Completes a Windows runtime folder: copies the Qt plugins the program loads, then every DLL the
# program and those plugins import, directly or through each other, that is found in the given
# folders (what is not found there is Windows' own), and strips the copies.
#   deploy-windows.sh <runtime dir> <program.exe> <qt plugins dir> <dll folder>... -- <plugin>...
set -euo pipefail
runtime="$1" program="$2" plugins_dir="$3"
shift 3
folders=()
while [ "$1" != "--" ]; do
    folders+=("$1")
    shift
done
shift
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip

# Plugins and DLLs deployed by an earlier run but no longer wanted must not linger.
find "${runtime}" -maxdepth 1 -name '*.dll' -delete
pending=("${program}")
for plugin in "$@"; do
    rm -rf "${runtime:?}/$(dirname "${plugin}")"
done
for plugin in "$@"; do
    mkdir -p "${runtime}/$(dirname "${plugin}")"
    cp "${plugins_dir}/${plugin}" "${runtime}/${plugin}"
    pending+=("${runtime}/${plugin}")
done

declare -A copied
while [ ${#pending[@]} -gt 0 ]; do
    binary="${pending[0]}"
    pending=("${pending[@]:1}")
    while read -r dll; do
        key="${dll,,}"
        [ -n "${copied[${key}]:-}" ] && continue
        for folder in "${folders[@]}"; do
            found="$(find "${folder}" -maxdepth 1 -iname "${dll}" -print -quit)"
            if [ -n "${found}" ]; then
                cp "${found}" "${runtime}/${dll}"
                copied[${key}]=1
                pending+=("${runtime}/${dll}")
                break
            fi
        done
    done < <("${objdump}" -p "${binary}" | sed -n 's/^\s*DLL Name: //p')
done
for plugin in "$@"; do
    "${strip}" --strip-unneeded "${runtime}/${plugin}"
done
find "${runtime}" -maxdepth 1 -name '*.dll' -exec "${strip}" --strip-unneeded {} +
