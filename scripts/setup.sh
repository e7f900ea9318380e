# Shared set-up for run.sh and test.sh: installs the Debian packages the build (and for test.sh the
# tests) need, then configures and builds into build/. Sourced, not run.
set -euo pipefail

LANVOY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${LANVOY_ROOT}/build"
BUILD_TYPE="${BUILD_TYPE:-Release}"
JOBS="${JOBS:-$(nproc)}"

# What building Lanvoy and running it need (run.sh): the compiler and libraries, the test
# frameworks the configuration asks for, a Chinese font for the interface and what granting edge
# its capability runs.
LANVOY_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    nlohmann-json3-dev libssl-dev openssl
    googletest libgtest-dev libbenchmark-dev
    fonts-wqy-microhei
    libcap-dev libcap2-bin pkexec
)

# What only the tests need (test.sh adds them): the private X server, the STUN servers, network
# namespaces, the sanitizer and Windows builds with wine and NSIS, and the package checkers.
LANVOY_TEST_PACKAGES=(
    xvfb xauth x11-utils
    lintian appstream desktop-file-utils
    stun-server coturn procps iproute2
    mingw-w64 wine64 wine dpkg-dev nsis
    clang libclang-rt-14-dev
)

# Installs those of the named packages that are missing (as root), or names them and stops.
install_missing_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_lanvoy() {
    local generator=()
    [ -f "${BUILD_DIR}/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake -S "${LANVOY_ROOT}" -B "${BUILD_DIR}" "${generator[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE}"
    cmake --build "${BUILD_DIR}" --parallel "${JOBS}"
}

# Runs a command in a process namespace of its own where that is allowed (root), so that the edges
# its tests start and end never meet those of another test run on the same machine. The Windows
# tests stay outside: wine's server must see its programs' real process ids.
in_own_pid_namespace() {
    if [ "$(id -u)" -eq 0 ] && unshare -pf --mount-proc true 2>/dev/null; then
        unshare -pf --mount-proc "$@"
    else
        "$@"
    fi
}

# The Windows build: Qt for Windows built once from Debian's sources into a cache folder
# (scripts/build-qt-mingw.sh), then the application and its tests cross-built with mingw-w64 into
# build/windows against it; build/windows/runtime is the deployable folder.
WINDOWS_BUILD_DIR="${BUILD_DIR}/windows"

build_windows() {
    local qt_prefix toolchain
    qt_prefix="$("${LANVOY_ROOT}/scripts/build-qt-mingw.sh")"
    toolchain="${qt_prefix}/lib/cmake/Qt6/qt.toolchain.cmake"
    # A folder configured with another toolchain (an older Qt-free layout) cannot be reconfigured.
    if [ -f "${WINDOWS_BUILD_DIR}/CMakeCache.txt" ] &&
        ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=${toolchain}" "${WINDOWS_BUILD_DIR}/CMakeCache.txt"; then
        rm -rf "${WINDOWS_BUILD_DIR}"
    fi
    local generator=()
    [ -f "${WINDOWS_BUILD_DIR}/CMakeCache.txt" ] || generator=(-G Ninja)
    # The real edge and relay for the packages and the tests, where the shared folder holds them.
    local toolkit=""
    if [ -d "${LANVOY_ROOT}/../shared/tools/windows-toolkit" ]; then
        toolkit="$(cd "${LANVOY_ROOT}/../shared/tools/windows-toolkit" && pwd)"
    fi
    cmake -S "${LANVOY_ROOT}" -B "${WINDOWS_BUILD_DIR}" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="${toolchain}" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="${LANVOY_ROOT}/cmake/mingw-w64-x86_64.cmake" \
        -DLANVOY_WINDOWS_TOOLKIT="${toolkit}"
    cmake --build "${WINDOWS_BUILD_DIR}" --parallel "${JOBS}"
}

# Runs the Windows tests in a wine prefix made for this run and removed after it, on a private X
# server: wine's desktop process starts with the prefix and must have a display from the first
# moment for any later program to open a window (the widget suites draw offscreen).
test_windows() {
    local prefix status=0
    prefix="$(mktemp -d "${TMPDIR:-/tmp}/lanvoy-wine.XXXXXX")"
    WINEPREFIX="${prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" bash -c '
            # One persistent server for the whole run, so wine starts its services once, not per test.
            wineserver -p
            wine wineboot --init >/dev/null 2>&1
            ctest --test-dir "$0" --output-on-failure --parallel "$1"' "${WINDOWS_BUILD_DIR}" "${JOBS}" ||
        status=$?
    WINEPREFIX="${prefix}" wineserver -k 2>/dev/null || true
    WINEPREFIX="${prefix}" wineserver -w 2>/dev/null || true
    rm -rf "${prefix}"
    return "${status}"
}

# The sanitizer build: clang with AddressSanitizer and UndefinedBehaviorSanitizer into build/asan,
# the parts without widgets and their tests, plus the fuzz targets. Its tests (the corpus replays
# among them) run like the others; any report ends the test with a failure.
ASAN_BUILD_DIR="${BUILD_DIR}/asan"

build_sanitized() {
    local generator=()
    [ -f "${ASAN_BUILD_DIR}/CMakeCache.txt" ] || generator=(-G Ninja)
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "${LANVOY_ROOT}" -B "${ASAN_BUILD_DIR}" "${generator[@]}" "${launcher[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DLANVOY_SANITIZE=address,undefined
    cmake --build "${ASAN_BUILD_DIR}" --parallel "${JOBS}"
}

test_sanitized() {
    in_own_pid_namespace ctest --test-dir "${ASAN_BUILD_DIR}" --output-on-failure --parallel "${JOBS}"
}
