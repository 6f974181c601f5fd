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

# Installs what the build needs, then configures the build folder $1 (further
# arguments go to cmake).
setup_and_configure() {
    bash "$ORVANTHE_ROOT/scripts/setup.sh"
    mkdir -p "$1"
    configure "$@"
}

# The optimised build that users run and take (app, plug-ins, package,
# command-line tool) and the benchmarks share one folder.
release_build_dir() {
    echo "${ORVANTHE_RELEASE_BUILD_DIR:-$ORVANTHE_ROOT/build-release}"
}

setup_and_configure_release() {
    setup_and_configure "$1" -DCMAKE_BUILD_TYPE=Release -DORVANTHE_BUILD_TESTS=OFF
}
