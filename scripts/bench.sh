#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them. Extra arguments go to
# Google Benchmark (for example --benchmark_filter=SetNotes).
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(release_build_dir)
setup_and_configure_release "$build"
cmake --build "$build" --target OrvantheBenchmarks -- -j2
"$build/benchmarks/OrvantheBenchmarks" "$@"
