#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test with CTest; then builds the parts
# without widgets with AddressSanitizer and UndefinedBehaviorSanitizer into build/asan and runs
# their tests and the fuzz corpora there; then builds Qt for Windows once (cached outside the
# clone), cross-builds the Windows application into build/windows and runs its tests under wine.
# LANVOY_SKIP_WINDOWS=1 leaves out the Windows part (CI never sets it).
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages "${LANVOY_PACKAGES[@]}" "${LANVOY_TEST_PACKAGES[@]}"
build_lanvoy
linux_status=0
in_own_pid_namespace ctest --test-dir "${BUILD_DIR}" --output-on-failure --parallel "${JOBS}" "$@" || linux_status=$?
sanitized_status=0
build_sanitized
test_sanitized || sanitized_status=$?
windows_status=0
if [ "${LANVOY_SKIP_WINDOWS:-0}" = "1" ]; then
    echo "LANVOY_SKIP_WINDOWS=1: the Windows build and its tests under wine are skipped"
else
    build_windows
    test_windows || windows_status=$?
fi
for status in "${linux_status}" "${sanitized_status}" "${windows_status}"; do
    [ "${status}" -ne 0 ] && exit "${status}"
done
exit 0
