#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60), starting from its checked-in corpus, with
# inputs up to 8 KB (the literal output rules the output target compares with are slow by design). New
# inputs go to build/asan/fuzz/found/<target>/, never into the checked-in corpus; a crash leaves its
# input in build/asan/fuzz/crashes/ and fails the run. Copy an input worth keeping into
# fuzz/corpus/<target>/ by hand.
source "$(dirname "$0")/../scripts/setup.sh"
seconds="${1:-60}"
install_missing_packages "${LANVOY_PACKAGES[@]}" "${LANVOY_TEST_PACKAGES[@]}"
build_sanitized
status=0
for corpus in "${LANVOY_ROOT}"/fuzz/corpus/*/; do
    target="$(basename "${corpus}")"
    binary="${ASAN_BUILD_DIR}/fuzz/${target}"
    [ -x "${binary}" ] || { echo "no fuzz target ${target}" >&2; status=1; continue; }
    found="${ASAN_BUILD_DIR}/fuzz/found/${target}"
    crashes="${ASAN_BUILD_DIR}/fuzz/crashes/${target}/"
    mkdir -p "${found}" "${crashes}"
    echo "== ${target} for ${seconds} s"
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS="suppressions=${LANVOY_ROOT}/tests/lsan.supp" \
        "${binary}" -max_total_time="${seconds}" -max_len=8192 -artifact_prefix="${crashes}" \
        "${found}" "${corpus}" || status=1
done
exit "${status}"
