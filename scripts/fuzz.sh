#!/usr/bin/env bash
# Fuzzes every untrusted input path for SECONDS each (default 60) with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer: MIDI files
# through orvanthe-render's clip, song and --list code and the groove
# learner, and state blocks
# through the processor's restore and save. The inputs that once broke the
# product (tests/data) run first, once each. A crash, a report, a leak, an
# input slower than 20 s or above 2 GB fails; libFuzzer leaves the input in
# the work folder's "artifacts". ORVANTHE_FUZZ_TIMEOUT sets the 20 s, for a
# long campaign that shares the machine with builds, which can stall it. The
# corpora grow in the work folder ($ORVANTHE_FUZZ_DIR, else
# build-asan/fuzz-work), so a later run goes on from where the last one
# stopped.
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-60}
build=$(asan_build_dir)
configure_asan "$build"
cmake --build "$build" --target fuzz-midi-clip fuzz-midi-song fuzz-midi-list fuzz-groove fuzz-state -- -j2
asan_environment
work="${ORVANTHE_FUZZ_DIR:-$build/fuzz-work}"
mkdir -p "$work/artifacts"
/usr/bin/python3 "$ORVANTHE_ROOT/scripts/fuzz-seeds.py" "$work/seeds"
data="$ORVANTHE_ROOT/tests/data"
options=("-timeout=${ORVANTHE_FUZZ_TIMEOUT:-20}" -rss_limit_mb=2048 -max_len=65536 "-artifact_prefix=$work/artifacts/")

fuzz() {
    local target=$1 kind=$2
    shift 2
    echo "fuzz: $target, the found inputs"
    "$build/fuzz/$target" "${options[@]}" "$@"
    echo "fuzz: $target for $seconds s"
    mkdir -p "$work/corpus/$target"
    "$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "$work/corpus/$target" "$work/seeds/$kind"
}
for path in clip song list; do
    fuzz "fuzz-midi-$path" midi "$data"/*.mid
done
fuzz fuzz-groove midi "$data"/*.mid
fuzz fuzz-state state "$data"/*.bin
echo "fuzz: no findings"
