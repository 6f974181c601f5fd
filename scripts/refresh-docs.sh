#!/usr/bin/env bash
# Refreshes the picture of the app at the top of the README (docs/standalone.png)
# from a Debug build: run it on purpose, after a change to the window. The
# test suite writes its screenshot into the build folder and leaves docs/ alone.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build="${ORVANTHE_BUILD_DIR:-$ORVANTHE_ROOT/build}"
setup_and_configure "$build"
cmake --build "$build" --target Orvanthe_Standalone orvanthe-state -- -j2
bash "$ORVANTHE_ROOT/scripts/check-standalone.sh" \
    "$build/Orvanthe_artefacts/Debug/Standalone/Orvanthe" "$build/tools/orvanthe-state" \
    "$ORVANTHE_ROOT/docs/standalone.png"
