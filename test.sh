#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test with CTest.
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages
build_lanvoy
ctest --test-dir "${BUILD_DIR}" --output-on-failure --parallel "${JOBS}" "$@"
