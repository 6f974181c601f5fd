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
