#!/usr/bin/env bash
# The archive holds the program, its Qt runtime with the plugins its pictures need and, when the
# build was given the toolkit folder, the real edge and relay with their licence texts and the note
# on their sources.
#   archive_contents.sh <archive.zip> <toolkit expected: 0 or 1>
set -uo pipefail
archive="$1" with_toolkit="$2"
listing="$(cmake -E tar tf "${archive}")" || { echo "cannot read ${archive}" >&2; exit 1; }
expected=(lanvoy.exe Qt6Core.dll platforms/qwindows.dll Resource/icon/Lanvoy.png)
toolkit=(edge_v3_orvane.exe WinIPBroadcast.exe LICENSE-n2n.txt LICENSE-WinIPBroadcast.txt toolkit-sources.txt)
missing=0
for file in "${expected[@]}" "${toolkit[@]/#/toolkit/}"; do
    in_toolkit=0
    [[ "${file}" == toolkit/* ]] && in_toolkit=1
    present=0
    grep -qxF "./${file}" <<<"${listing}" || grep -qxF "${file}" <<<"${listing}" && present=1
    if [ "${in_toolkit}" = 1 ] && [ "${with_toolkit}" = 0 ]; then
        [ "${present}" = 0 ] || { echo "${file} is packed without the toolkit setting" >&2; missing=1; }
    elif [ "${present}" = 0 ]; then
        echo "${file} is not in the archive" >&2
        missing=1
    fi
done
# Qt reads PNG by itself; any other picture format under Resource/ needs its plugin in the archive,
# or the picture stays blank.
while read -r picture; do
    case "$(tr '[:upper:]' '[:lower:]' <<<"${picture##*.}")" in
    jpg | jpeg) plugin=qjpeg.dll ;;
    gif) plugin=qgif.dll ;;
    ico) plugin=qico.dll ;;
    svg) plugin=qsvg.dll ;;
    *) continue ;;
    esac
    grep -qE "^(\./)?imageformats/${plugin}\$" <<<"${listing}" || {
        echo "${picture} needs imageformats/${plugin}, which is not in the archive" >&2
        missing=1
    }
done < <(grep -E '^(\./)?Resource/.+\.[A-Za-z]+$' <<<"${listing}")
exit "${missing}"
