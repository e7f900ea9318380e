#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test with CTest; then builds the parts
# without widgets with AddressSanitizer and UndefinedBehaviorSanitizer into build/asan and runs
# their tests and the fuzz corpora there; then cross-builds the Windows layer into build/windows
# and runs its tests under wine.
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages
build_lanvoy
linux_status=0
ctest --test-dir "${BUILD_DIR}" --output-on-failure --parallel "${JOBS}" "$@" || linux_status=$?
sanitized_status=0
build_sanitized
test_sanitized || sanitized_status=$?
build_windows_layer
test_windows_layer
[ "${linux_status}" -ne 0 ] && exit "${linux_status}"
exit "${sanitized_status}"
