#!/usr/bin/env bash
# Sets everything up, builds and starts the standalone application.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build="${ORVANTHE_BUILD_DIR:-$ORVANTHE_ROOT/build}"
setup_and_configure "$build"
cmake --build "$build" --target Orvanthe_Standalone -- -j2
exec "$build/Orvanthe_artefacts/Debug/Standalone/Orvanthe" "$@"
