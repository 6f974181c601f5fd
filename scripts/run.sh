#!/usr/bin/env bash
# Sets everything up, builds the optimised standalone application and starts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(release_build_dir)
setup_and_configure_release "$build"
cmake --build "$build" --target Orvanthe_Standalone -- -j2
exec "$build/Orvanthe_artefacts/Release/Standalone/Orvanthe" "$@"
