#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test with CTest; then cross-builds the
# Windows layer into build/windows and runs its tests under wine. LANVOY_SKIP_WINDOWS=1 leaves out
# the Windows part (CI never sets it).
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages
build_lanvoy
linux_status=0
ctest --test-dir "${BUILD_DIR}" --output-on-failure --parallel "${JOBS}" "$@" || linux_status=$?
if [ "${LANVOY_SKIP_WINDOWS:-0}" = "1" ]; then
    echo "LANVOY_SKIP_WINDOWS=1: the Windows build and its tests under wine are skipped"
    exit "${linux_status}"
fi
windows_status=0
build_windows_layer
test_windows_layer || windows_status=$?
[ "${linux_status}" -ne 0 ] && exit "${linux_status}"
exit "${windows_status}"
