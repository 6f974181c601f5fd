#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build="${ORVANTHE_BUILD_DIR:-$ORVANTHE_ROOT/build}"
setup_and_configure "$build"
cmake --build "$build" -- -j2
ctest --test-dir "$build" --output-on-failure -j2
