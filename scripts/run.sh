#!/usr/bin/env bash
# Sets everything up, builds and starts the standalone application.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ORVANTHE_ROOT/scripts/setup.sh"

build="${ORVANTHE_BUILD_DIR:-$ORVANTHE_ROOT/build}"
mkdir -p "$build"
configure "$build"
cmake --build "$build" --target Orvanthe_Standalone -- -j2
exec "$build/Orvanthe_artefacts/Debug/Standalone/Orvanthe" "$@"
