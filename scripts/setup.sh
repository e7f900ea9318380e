# Shared set-up for run.sh and test.sh: installs the Debian packages the build and the tests need,
# then configures and builds into build/. Sourced, not run.
set -euo pipefail

LANVOY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${LANVOY_ROOT}/build"
BUILD_TYPE="${BUILD_TYPE:-Release}"
JOBS="${JOBS:-$(nproc)}"

LANVOY_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    nlohmann-json3-dev libssl-dev openssl
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth fonts-wqy-microhei
    stun-server procps iproute2
    mingw-w64 wine64
)

install_missing_packages() {
    local missing=()
    for package in "${LANVOY_PACKAGES[@]}"; do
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
