#!/usr/bin/env bash
# Builds Qt (qtbase) for 64-bit Windows with mingw-w64 from Debian's own source package, the same
# version as the host Qt whose tools the cross build borrows, and installs it into a cache folder
# outside the clone. A later run finds the stamp and does nothing.
#   scripts/build-qt-mingw.sh            build if needed, print the prefix (the only line on stdout)
#   LANVOY_QT_JOBS=2                     parallel jobs (default: nproc)
# The sources come through `apt-get source` with a private apt configuration (one deb-src line for
# Debian bookworm main from the mirror this system already uses); apt checks the signed index and
# every file's hash. The system's own apt lists and sources stay untouched.
set -euo pipefail

SOURCE_PACKAGE=qt6-base
QT_HOST_VERSION="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)"
if [ -z "${QT_HOST_VERSION}" ]; then
    echo "build-qt-mingw: qt6-base-dev is not installed; the cross build needs the host Qt tools" >&2
    exit 1
fi
QT_UPSTREAM_VERSION="${QT_HOST_VERSION%%+*}"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/lanvoy"
QT_PREFIX="${LANVOY_QT_PREFIX:-${CACHE_ROOT}/qt-${QT_UPSTREAM_VERSION}-mingw64}"
WORK_DIR="${CACHE_ROOT}/qt-${QT_UPSTREAM_VERSION}-mingw64-work"
JOBS="${LANVOY_QT_JOBS:-$(nproc)}"
HOST_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake

# Debian's host Qt keeps its CMake files in the multiarch folder, so the host path alone is not
# enough. Debian's source drops src/3rdparty/wintab, hence no tablet events. TLS is Windows' own
# (Schannel); everything else Qt would look for on the system comes bundled.
CONFIGURE_OPTIONS=(
    -xplatform win32-g++ -qt-host-path /usr
    -release -shared -nomake examples -nomake tests
    -no-opengl -schannel -no-openssl -no-dbus -no-icu
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion
    -no-feature-sql -no-feature-printsupport -no-feature-xml -no-feature-concurrent
    -no-feature-tabletevent
)
STAMP_TEXT="${SOURCE_PACKAGE} ${QT_HOST_VERSION} x86_64-w64-mingw32-posix ${CONFIGURE_OPTIONS[*]}"
STAMP_FILE="${QT_PREFIX}/lanvoy-qt.stamp"

if [ -f "${STAMP_FILE}" ] && [ "$(cat "${STAMP_FILE}")" = "${STAMP_TEXT}" ]; then
    echo "${QT_PREFIX}"
    exit 0
fi

for tool in x86_64-w64-mingw32-g++-posix ninja cmake dpkg-source; do
    command -v "${tool}" >/dev/null || { echo "build-qt-mingw: ${tool} is missing" >&2; exit 1; }
done

# The first plain Debian archive URI this system fetches from (deb822 or one-line format).
system_mirror() {
    local uri
    uri="$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '{for (i = 2; i <= NF; i++) print $i}' | grep -vE 'security' | grep -E '/debian/?$' | head -n1)"
    if [ -z "${uri}" ]; then
        uri="$(grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed -E 's/\[[^]]*\]//' | awk '{print $2}' | grep -vE 'security' | grep -E '/debian/?$' | head -n1)"
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}

fetch_sources() {
    local apt_dir="${WORK_DIR}/apt" keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    mkdir -p "${apt_dir}/lists/partial" "${apt_dir}/cache/archives/partial" "${apt_dir}/sources.list.d" \
        "${WORK_DIR}/src"
    echo "deb-src [signed-by=${keyring}] $(system_mirror) bookworm main" >"${apt_dir}/sources.list"
    local apt_options=(
        -o "Dir::Etc::SourceList=${apt_dir}/sources.list"
        -o "Dir::Etc::SourceParts=${apt_dir}/sources.list.d"
        -o "Dir::State::Lists=${apt_dir}/lists"
        -o "Dir::Cache=${apt_dir}/cache"
        -o "APT::Sandbox::User=$(id -un)"
        -o "Acquire::Languages=none"
    )
    apt-get "${apt_options[@]}" -qq update
    (cd "${WORK_DIR}/src" && apt-get "${apt_options[@]}" -q source "${SOURCE_PACKAGE}=${QT_HOST_VERSION}")
}

source_dir() {
    find "${WORK_DIR}/src" 2>/dev/null -mindepth 1 -maxdepth 1 -type d -name "${SOURCE_PACKAGE}-${QT_UPSTREAM_VERSION}*" | head -n1
}

# Everything but the prefix goes to stderr, so that callers can take the prefix from stdout.
if [ -z "$(source_dir)" ]; then
    fetch_sources >&2
fi
SOURCE_DIR="$(source_dir)"
[ -n "${SOURCE_DIR}" ] || { echo "build-qt-mingw: the source package did not unpack" >&2; exit 1; }

# Qt's own build needs no static runtime or project defines, only the compilers and where to look.
TOOLCHAIN_FILE="${WORK_DIR}/mingw-w64-qt.cmake"
# Written only when it changes: a newer toolchain file would make a resumed build configure again.
cat >"${TOOLCHAIN_FILE}.new" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
if cmp -s "${TOOLCHAIN_FILE}.new" "${TOOLCHAIN_FILE}"; then
    rm "${TOOLCHAIN_FILE}.new"
else
    mv "${TOOLCHAIN_FILE}.new" "${TOOLCHAIN_FILE}"
fi

# A build cut short (a machine shut down, a run ended at its time limit) goes on where it stopped
# when its options are the same; anything else starts afresh.
BUILD_DIR="${WORK_DIR}/build"
BUILD_OPTIONS_FILE="${BUILD_DIR}/lanvoy-qt.options"
rm -rf "${QT_PREFIX}"
if [ ! -f "${BUILD_DIR}/build.ninja" ] || [ "$(cat "${BUILD_OPTIONS_FILE}" 2>/dev/null)" != "${STAMP_TEXT}" ]; then
    rm -rf "${BUILD_DIR}"
fi
mkdir -p "${BUILD_DIR}"
started=$(date +%s)
(
    cd "${BUILD_DIR}"
    if [ ! -f build.ninja ]; then
        "${SOURCE_DIR}/configure" -prefix "${QT_PREFIX}" "${CONFIGURE_OPTIONS[@]}" -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="${TOOLCHAIN_FILE}" -DQT_HOST_PATH_CMAKE_DIR="${HOST_CMAKE_DIR}"
        echo "${STAMP_TEXT}" >"${BUILD_OPTIONS_FILE}"
    fi
    cmake --build . --parallel "${JOBS}"
    cmake --install .
) >&2
# What is deployed is stripped anyway; stripping the cache keeps it small as well.
find "${QT_PREFIX}" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
echo "${STAMP_TEXT}" >"${STAMP_FILE}"
rm -rf "${BUILD_DIR}"
echo "build-qt-mingw: Qt ${QT_UPSTREAM_VERSION} for Windows built in $(($(date +%s) - started)) s" >&2
echo "${QT_PREFIX}"
