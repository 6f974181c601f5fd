#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them. Extra arguments go to
# Google Benchmark (for example --benchmark_filter=SetNotes).
set -euo pipefail
source "$(dirname "$0")/common.sh"
build="${ORVANTHE_BENCH_BUILD_DIR:-$ORVANTHE_ROOT/build-release}"
setup_and_configure "$build" -DCMAKE_BUILD_TYPE=Release -DORVANTHE_BUILD_TESTS=OFF "-DCMAKE_CXX_FLAGS=-g0" 
cmake --build "$build" --target OrvantheBenchmarks -- -j2
"$build/benchmarks/OrvantheBenchmarks" "$@"
