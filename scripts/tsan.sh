#!/usr/bin/env bash
# ThreadSanitizer build into build/tsan (clang, widget tests included) and a run of the suites that
# use threads: the edge runner and process operations, the file formats' concurrent access, the
# scheduler, the worker pool and the worker threads' exit, and the windows whose workers report back
# to the GUI thread.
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
threaded='test_edge_runner|test_processes|test_edge_conf|test_settings|test_interval_scheduler'
threaded+='|worker_pool_test|worker_exit_test|server_list_fetch_test|server_manager_window_test'
threaded+='|settings_page_test|server_latency_window_test|connection_|test_members$|test_main_window'
threaded+='|diagnostics_ping_test|diagnostics_nat_test|startup_'
ctest --test-dir "${TSAN_BUILD_DIR}" --output-on-failure --parallel "${JOBS}" -R "${threaded}" "$@"
