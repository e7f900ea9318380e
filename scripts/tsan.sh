#!/usr/bin/env bash
# ThreadSanitizer build into build/tsan (clang, widget tests included) and a run of the suites that
# use threads, those labelled "threads" in their CMakeLists.txt: the edge runner and process
# operations, the file formats' concurrent access, the scheduler, the worker pool and the worker
# threads' exit, the session, its clock and the member list, and the windows whose workers report
# back to the GUI thread.
# Any report fails the test it came from. Extra arguments go to ctest.
source "$(dirname "$0")/setup.sh"
TSAN_BUILD_DIR="${BUILD_DIR}/tsan"
install_missing_packages "${LANVOY_PACKAGES[@]}" "${LANVOY_TEST_PACKAGES[@]}"
generator=()
[ -f "${TSAN_BUILD_DIR}/CMakeCache.txt" ] || generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "${LANVOY_ROOT}" -B "${TSAN_BUILD_DIR}" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DLANVOY_SANITIZE=thread -DLANVOY_SANITIZE_GUI=ON
cmake --build "${TSAN_BUILD_DIR}" --parallel "${JOBS}"
ctest --test-dir "${TSAN_BUILD_DIR}" --output-on-failure --parallel "${JOBS}" -L '^threads$' "$@"
