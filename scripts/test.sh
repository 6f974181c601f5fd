#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ORVANTHE_ROOT/scripts/setup.sh"

build="${ORVANTHE_BUILD_DIR:-$ORVANTHE_ROOT/build}"
mkdir -p "$build"
configure "$build"
cmake --build "$build" -- -j2
ctest --test-dir "$build" --output-on-failure -j2
