#!/usr/bin/env bash
# Cross-builds, once, the libraries the Windows game needs and Debian has no MinGW-w64 build of,
# from Debian's own source packages, into a prefix outside the checkout:
#   scripts/windows-libs.sh            prints nothing but the prefix, building what is missing
#   scripts/windows-libs.sh --check    prints the prefix when everything is built, else fails
# The prefix is $VEXA_WINDOWS_CACHE (default ~/.cache/vexa-windows) /libs. Each library leaves a
# stamp named after its Debian source version and the recipe's revision below; a second run
# with the same versions builds nothing. Progress and the builds' output go to standard error and
# to a log beside the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=${VEXA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vexa-windows}
prefix=$cache/libs
src=$cache/src
log=$cache/build.log
jobs=$(nproc)
check=0
[ "${1:-}" = "--check" ] && check=1
mkdir -p "$prefix/.stamps" "$src"
# 3: where the prefix is printed; 4: the caller's standard error, for progress.
if [ "$check" = 1 ]; then exec 3>&1 4>&2 1>/dev/null; else exec 3>&1 4>&2 1>>"$log" 2>&1; fi
say() { echo "windows libs: $*"; echo "windows libs: $*" >&4; }
trap 'say "FAILED; see $log"' ERR

# Revision of the recipes below: raise it when a recipe changes so that the stamps no longer fit.
recipe=1
toolchain=$root/cmake/MinGW-w64.cmake
host=x86_64-w64-mingw32
export VEXA_WINDOWS_LIBS=$prefix PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
export CC=$host-gcc-posix CXX=$host-g++-posix

version_of() { apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V | tail -1; }

# Unpacks a Debian source package (without its Debian changes: the upstream sources are what is
# built) and prints the folder it unpacked to.
unpack() {
  local pkg=$1 ver=$2 dir=$src/$1-$2
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir/dl"
    (cd "$dir/dl" && apt-get source --download-only "$pkg=$ver" >/dev/null)
    local orig
    orig=$(ls "$dir"/dl/*.orig.tar.* | grep -v '\.asc$' | head -1)
    tar -xf "$orig" -C "$dir"
    rm -rf "$dir/dl"
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

# build <package> <function>: runs the function in the unpacked sources unless its stamp is there.
build() {
  local pkg=$1 fn=$2 ver stamp
  ver=$(version_of "$pkg")
  [ -n "$ver" ] || { say "no Debian source for $pkg (is a deb-src line for bookworm there?)"; exit 1; }
  stamp=$prefix/.stamps/$pkg-$ver-r$recipe
  [ -f "$stamp" ] && return 0
  [ "$check" = 1 ] && exit 1
  say "building $pkg $ver (started $(date +%T))"
  local dir start=$SECONDS
  dir=$(unpack "$pkg" "$ver")
  (cd "$dir" && "$fn")
  touch "$stamp"
  say "built $pkg $ver in $(((SECONDS - start) / 60)) min"
}

cmake_lib() { # cmake_lib <source dir> <build dir> [options...]
  local s=$1 b=$2; shift 2
  cmake -S "$s" -B "$b" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  nice cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

qt() {
  # Core, Gui, Widgets, Network (the tests' loopback servers) and Test, with the Windows
  # platform plugin and Windows' own TLS; Qt's host tools are Debian's (qt6-base-dev-tools).
  cmake_lib . _build -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_GENERATE_SBOM=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_icu=OFF -DFEATURE_schannel=ON -DFEATURE_system_zlib=OFF
  rm -rf _build
}

curl_lib() {
  # Windows' own TLS (Schannel) and zlib from Debian's MinGW-w64 package; nothing else.
  cmake_lib . _build -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
    -DZLIB_INCLUDE_DIR=/usr/$host/include -DZLIB_LIBRARY=/usr/$host/lib/libz.dll.a
  rm -rf _build
}

autotools_lib() { # in the unpacked sources
  ./configure --host=$host --prefix="$prefix" --enable-shared --disable-static "$@"
  nice make -j "$jobs"
  make install
}

mpg123_lib() { autotools_lib --with-cpu=generic_fpu --disable-components --enable-libmpg123; }
lame_lib() { autotools_lib --disable-frontend --disable-decoder --disable-gtktest; }

sndfile_lib() {
  # WAV for the effects, MP3 (mpg123 to read, LAME to link) for the music; no other codecs.
  cmake_lib . _build -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=ON \
    -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
  rm -rf _build
}

# Gumbo: bookworm's archive here serves gumbo-parser's description but not its sources, so
# the sources are trixie's (0.13.0, the same API), taken from Debian's pool and checked against
# the SHA-256 that trixie's source index gives for them.
gumbo_version=0.13.0+dfsg
gumbo_sha256=1d01316617df9cefcd3f43235b519f606a5465a526a768734714fcc51ccb79e4
gumbo_lib() {
  local dir=$src/gumbo-parser-$gumbo_version stamp=$prefix/.stamps/gumbo-parser-$gumbo_version-r$recipe
  [ -f "$stamp" ] && return 0
  [ "$check" = 1 ] && exit 1
  say "building gumbo-parser $gumbo_version (started $(date +%T))"
  rm -rf "$dir" && mkdir -p "$dir"
  curl -fsS -m 120 -o "$dir/orig.tar.xz" \
    "http://deb.debian.org/debian/pool/main/g/gumbo-parser/gumbo-parser_$gumbo_version.orig.tar.xz"
  echo "$gumbo_sha256  $dir/orig.tar.xz" | sha256sum -c --quiet
  tar -xf "$dir/orig.tar.xz" -C "$dir"
  # A handful of C files: compiled directly rather than through its autotools.
  (cd "$dir/gumbo-parser/src" &&
    $CC -O2 -std=gnu99 -shared -o "$prefix/bin/libgumbo-3.dll" ./*.c \
      -Wl,--out-implib,"$prefix/lib/libgumbo.dll.a" &&
    cp gumbo.h tag_enum.h "$prefix/include/")
  cat >"$prefix/lib/pkgconfig/gumbo.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: gumbo
Description: HTML5 parsing library
Version: ${gumbo_version%%+*}
Libs: -L\${libdir} -lgumbo
Cflags: -I\${includedir}
PC
  touch "$stamp"
}

build qt6-base qt
mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
gumbo_lib
build curl curl_lib
build mpg123 mpg123_lib
build lame lame_lib
build libsndfile sndfile_lib
echo "$prefix" >&3
