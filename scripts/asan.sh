#!/usr/bin/env bash
# Builds the tests, the command-line tools and the fuzz targets with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery, leaks detected
# at exit), in a build folder of their own, and runs the suite there. Any
# report fails. scripts/fuzz.sh fuzzes with the same build.
#
# Left out of the suite, and why:
# - the "host" checks (Ardour, jalv, the desktop drop): those hosts are not
#   built with the sanitizers and cannot load a plug-in that is;
# - the "app" checks (the plug-in bundles through the VST3 host tool, the
#   standalone app under Xvfb): those programs are not built here; the
#   package check runs them as users get them.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(asan_build_dir)
configure_asan "$build"
cmake --build "$build" --target OrvantheTests orvanthe-render orvanthe-state \
    fuzz-midi-clip fuzz-midi-song fuzz-midi-list fuzz-state -- -j2
asan_environment
ctest --test-dir "$build" --output-on-failure -j2 -LE 'host|app'
echo "AddressSanitizer and UndefinedBehaviorSanitizer: no reports"
