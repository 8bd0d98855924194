#!/usr/bin/env bash
# Cross-builds the application for Windows x64 on Debian 12, with Debian's
# MinGW-w64 and Debian's JUCE, and prints where ZeltoBrastel.exe is. Installs
# what it needs first: Debian packages, and the Debian source packages of the
# libraries Debian has no MinGW package of (libpng, libjpeg-turbo), which it
# builds for Windows together with GoogleTest.
#   scripts/build-windows.sh [target...]   (default: XDKestro_Standalone)
#   KESTRO_WIN_BUILD   the folder for everything it makes (default build-windows)
#   KESTRO_JOBS        compile jobs (default: CMAKE_BUILD_PARALLEL_LEVEL, else the number of cores)
# A second run reuses what the folder holds: the libraries are built once,
# and the compiler cache (ccache) keeps the compiled JUCE modules.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

KESTRO_WIN_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                     mingw-w64-x86-64-dev libz-mingw-w64-dev googletest dpkg-dev python3)

work="$(mkdir -p "${KESTRO_WIN_BUILD:-build-windows}" && cd "${KESTRO_WIN_BUILD:-build-windows}" && pwd)"
jobs="${KESTRO_JOBS:-$(kestro_build_jobs)}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(XDKestro_Standalone)
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
prefix="$work/prefix"
deps="$work/deps"
logs="$work/logs"
mkdir -p "$deps" "$logs"

step() { echo "windows build: $*"; }

# Each library's own CMake build, quiet unless it fails.
build_library()
{
    local name="$1" source="$2"; shift 2
    local log="$logs/$name.log"
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    if ! { cmake -S "$source" -B "$deps/build-$name" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_INSTALL_PREFIX="$prefix" "${launcher[@]}" "$@" \
           && cmake --build "$deps/build-$name" -j"$jobs" \
           && cmake --install "$deps/build-$name"; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "windows build: $name failed (log: $log)" >&2
        return 1
    fi
}

# apt-get source through a source list of our own, so that the machine's apt
# set-up stays as it is. Takes the newest version whose files can be fetched.
debian_source()
{
    local package="$1" apt_dir="$deps/apt"
    local apt=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/none"
               -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    mkdir -p "$apt_dir/none" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps/src"
    if [ ! -f "$apt_dir/lists.done" ]; then
        local codename
        codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
        cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $codename-security main
EOF
        apt-get "${apt[@]}" update >"$logs/apt-source-update.log" 2>&1
        touch "$apt_dir/lists.done"
    fi
    local version
    for version in $(apt-cache "${apt[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V); do
        rm -rf "$deps/src/$package"
        mkdir -p "$deps/src/$package"
        if (cd "$deps/src/$package" && apt-get "${apt[@]}" source "$package=$version") >>"$logs/apt-source.log" 2>&1; then
            source_dir="$(find "$deps/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
            return 0
        fi
    done
    echo "windows build: no source package of $package could be fetched (log: $logs/apt-source.log)" >&2
    return 1
}

kestro_install_packages "${KESTRO_WIN_PACKAGES[@]}"

if [ ! -f "$prefix/lib/libgtest.a" ]; then
    step "GoogleTest for Windows"
    build_library gtest /usr/src/googletest -DBUILD_GMOCK=OFF
fi

if [ ! -f "$prefix/lib/libjpeg.a" ]; then
    step "libjpeg-turbo for Windows (Debian source package)"
    debian_source libjpeg-turbo
    build_library jpeg "$source_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # JUCE defines JPEG_INTERNALS, so jpeglib.h includes jpegint.h, which
    # libjpeg-turbo's own install leaves out.
    cp "$source_dir/jpegint.h" "$prefix/include/"
    # Its Windows jconfig.h leaves "boolean" to rpcndr.h when windows.h came
    # first; JUCE, which includes jpeglib.h inside a namespace of its own, then
    # finds no jpeglibNamespace::boolean. Declare it always (the same type).
    python3 - "$prefix/include/jconfig.h" <<'EOF'
import re, sys
path = sys.argv[1]
text = open(path).read()
guarded = re.compile(r"#ifndef __RPCNDR_H__[^\n]*\ntypedef unsigned char boolean;\n#endif\n")
if guarded.search(text):
    open(path, "w").write(guarded.sub("typedef unsigned char boolean;\n", text))
elif "typedef unsigned char boolean;" not in text:
    sys.exit("jconfig.h: no declaration of boolean found")
EOF
fi

if [ ! -f "$prefix/lib/libpng16.a" ]; then
    step "libpng for Windows (Debian source package)"
    debian_source libpng1.6
    build_library png "$source_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
fi

step "configure"
cmake -S . -B "$work/build" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKESTRO_WIN_PREFIX="$prefix" -DKESTRO_BUILD_BENCHMARKS=OFF >"$logs/configure.log" 2>&1 \
    || { cat "$logs/configure.log" >&2; exit 1; }

step "building ${targets[*]} with $jobs jobs"
if ! cmake --build "$work/build" -j"$jobs" --target "${targets[@]}" >"$logs/build.log" 2>&1; then
    grep -E "error|undefined reference" "$logs/build.log" | head -n 40 >&2
    echo "windows build: failed (log: $logs/build.log)" >&2
    exit 1
fi

# The system's own code builds without a warning of its own.
if grep -E "/plugin/Source/.*warning:" "$logs/build.log" >&2; then
    echo "windows build: warnings in the system's code (log: $logs/build.log)" >&2
    exit 1
fi

exe="$work/build/XDKestro_artefacts/RelWithDebInfo/Standalone/ZeltoBrastel.exe"
[ -f "$exe" ] && echo "windows build: $exe"
exit 0
