# Sourced by the scripts that build: installs the Debian packages the build needs,
# skipping those already installed.
KESTRO_PACKAGES=(build-essential cmake pkg-config juce-modules-source libgtest-dev libbenchmark-dev
                 xvfb xauth xdotool imagemagick clang libclang-rt-14-dev ccache)

# Paths inside the checkout are hashed relative to it, so that another clone on
# the same machine reuses what the compiler cache already holds.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export CCACHE_NOHASHDIR=1

kestro_install_packages()
{
    local missing=() p
    for p in "${KESTRO_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Build jobs: CMake's own CMAKE_BUILD_PARALLEL_LEVEL when it is set, else all cores.
kestro_build_jobs()
{
    echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}

# kestro_configure_and_build <build dir> [targets...]: every target when none is named.
kestro_configure_and_build()
{
    local build_dir="$1"
    shift
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build_dir" -j"$(kestro_build_jobs)" ${1:+--target "$@"}
}
