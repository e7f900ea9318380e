#!/usr/bin/env bash
# Installs what is missing, builds into build/, assembles build/runtime/ and starts Lanvoy.
# Arguments are passed on to the application ("auto" starts the last connection in the tray).
source "$(dirname "$0")/scripts/setup.sh"
install_missing_packages "${LANVOY_PACKAGES[@]}"
build_lanvoy
cd "${BUILD_DIR}/runtime"
exec ./lanvoy "$@"
