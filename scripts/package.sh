#!/usr/bin/env bash
# Builds the optimised plug-ins, app and command-line tool and packs them
# into orvanthe_<version>_<arch>.deb in the release build folder.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(release_build_dir)
setup_and_configure_release "$build"
cmake --build "$build" --target Orvanthe_Standalone Orvanthe_VST3 Orvanthe_LV2 orvanthe-render \
    OrvantheChangelog -- -j2
(cd "$build" && cpack -G DEB -C Release >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
ls "$build"/orvanthe_*.deb
