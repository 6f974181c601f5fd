# Shared by the scripts: paths and compiler cache settings.
ORVANTHE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$ORVANTHE_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvanthe-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

configure() {
    local dir=$1
    shift
    cmake -S "$ORVANTHE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS=-g0 -DCMAKE_C_FLAGS=-g0 "$@" >"$dir/configure.log" 2>&1 ||
        { cat "$dir/configure.log"; return 1; }
}

# Installs what the tests need (or, with ORVANTHE_SETUP=build, what the
# build needs), then configures the build folder $1 (further arguments go to
# cmake).
setup_and_configure() {
    bash "$ORVANTHE_ROOT/scripts/setup.sh" "${ORVANTHE_SETUP:-test}"
    mkdir -p "$1"
    configure "$@"
}

# The optimised build that users run and take (app, plug-ins, package,
# command-line tool) and the benchmarks share one folder.
release_build_dir() {
    echo "${ORVANTHE_RELEASE_BUILD_DIR:-$ORVANTHE_ROOT/build-release}"
}

setup_and_configure_release() {
    ORVANTHE_SETUP=build setup_and_configure "$1" -DCMAKE_BUILD_TYPE=Release \
        -DORVANTHE_BUILD_TESTS=OFF
}

# The sanitizer build (clang, AddressSanitizer, UndefinedBehaviorSanitizer,
# coverage for libFuzzer) that scripts/asan.sh and scripts/fuzz.sh share.
asan_build_dir() {
    echo "${ORVANTHE_ASAN_BUILD_DIR:-$ORVANTHE_ROOT/build-asan}"
}

configure_asan() {
    local flags="-gline-tables-only -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
    CC=clang CXX=clang++ setup_and_configure "$1" -DORVANTHE_BUILD_BENCHMARKS=OFF \
        -DORVANTHE_BUILD_FUZZERS=ON "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
}

# No recovery: the first report ends the program with a failing exit code.
asan_environment() {
    export ASAN_OPTIONS="detect_leaks=1:exitcode=66:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=67"
    export LSAN_OPTIONS="exitcode=68"
}
