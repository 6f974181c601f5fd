#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer and runs the ones in which the audio
# thread and the message thread meet (the take hand-over above all).
set -euo pipefail
source "$(dirname "$0")/common.sh"
build="${ORVANTHE_TSAN_BUILD_DIR:-$ORVANTHE_ROOT/build-tsan}"
setup_and_configure "$build" -DORVANTHE_BUILD_BENCHMARKS=OFF -DORVANTHE_THREAD_TESTS_ONLY=ON \
    "-DCMAKE_CXX_FLAGS=-g0 -O1 -fsanitize=thread" "-DCMAKE_C_FLAGS=-g0 -O1 -fsanitize=thread" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"
cmake --build "$build" --target OrvantheTests -- -j2
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
    "$build/tests/OrvantheTests" \
    --gtest_filter='ActiveGroove.*:TakeHandOver.*:TakeLifecycle.*:TakeOracle.HandedOver*:StateInformation.RestoreOffTheMessageThread*:BlockProcessing.EveryTransportChange*:BlockProcessing.RunWithoutHostMidi*:StandaloneTransport.WindowAndAudioThreads*'
echo "ThreadSanitizer: no reports"
