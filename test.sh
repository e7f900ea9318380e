#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test with CTest; then cross-builds the
# Windows layer into build/windows and runs its tests under wine.
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages
build_lanvoy
linux_status=0
ctest --test-dir "${BUILD_DIR}" --output-on-failure --parallel "${JOBS}" "$@" || linux_status=$?
build_windows_layer
test_windows_layer
exit "${linux_status}"
