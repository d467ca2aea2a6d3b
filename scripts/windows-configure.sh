#!/usr/bin/env bash
# Configures the Windows build of the whole game against the cross-built libraries:
#   scripts/windows-configure.sh <build dir> <libraries' prefix, from scripts/windows-libs.sh>
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
prefix=$2
# pkg-config must see the cross-built libraries and MinGW-w64's zlib, never the build machine's.
export VEXA_WINDOWS_LIBS=$prefix PKG_CONFIG_PATH=
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release --toolchain cmake/MinGW-w64.cmake \
  -DVEXA_WINDOWS_LIBS="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "${launcher[@]}" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DVEXA_BUILD_TESTS=ON -DVEXA_BUILD_BENCH=OFF -DVEXA_SANITIZE=OFF -DVEXA_ENGINE_ONLY=OFF >/dev/null
