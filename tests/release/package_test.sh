#!/bin/sh
# package_test.sh <build dir> <source dir>
# Builds the Debian package of a built tree with cpack into a scratch directory, then checks
# its control fields, that it holds what an install needs and nothing else, and that the
# unpacked launcher starts the unpacked program offscreen and copies the samples.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$build/CPackConfig.cmake" ] || {
  echo "FAIL: $build/CPackConfig.cmake is missing: include(cmake/Package.cmake) in CMakeLists.txt" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexa-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The package. cpack works in the scratch directory, so the build tree is left as it was.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
set -- "$scratch"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "FAIL: expected one .deb, got: $*" >&2
  exit 1
fi
deb=$1
echo "package: $(basename "$deb")"

# Control fields. Depends must hold what dpkg-shlibdeps found (the Qt libraries) and what the
# program only loads at run time (the sound server client, platform plugins, the font).
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vexa ] || fail "Package is '$(field Package)'"
version=$(sed -n 's/^project(Vexa VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is '$version'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libsndfile1 libcurl4 libgumbo1 libpulse0 qt6-qpa-plugins fonts-arphic-uming; do
  printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//' | grep -qx "$package" ||
    fail "Depends lacks $package"
done

# Contents: everything needed, and nothing from outside the list (a library's or a test's
# install rules must not leak into the package).
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
# The sound's module, in a build that has one (VEXA_SOUND_MODULE=ON).
module=
[ -f "$build/libexec/vexa/vexa-sound.so" ] && module=/usr/libexec/vexa/vexa-sound.so
for path in /usr/bin/vexa /usr/libexec/vexa/vexa-news $module /usr/bin/vexa-launch \
  /usr/share/applications/io.vexa.Vexa.desktop /usr/share/metainfo/io.vexa.Vexa.metainfo.xml \
  /usr/share/vexa/samples/help.htm /usr/share/vexa/samples/actor.gif /usr/share/vexa/samples/bg.mp3 \
  /usr/share/doc/vexa/copyright; do
  grep -qx "$path" "$scratch/contents" || fail "package lacks $path"
done
for size in 16 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x$size/apps/vexa.png" "$scratch/contents" ||
    fail "package lacks the ${size}x$size icon"
done
stray=$(grep -v '/$' "$scratch/contents" |
  grep -Ev '^/usr/(bin/vexa|libexec/vexa/vexa-news|libexec/vexa/vexa-sound\.so|bin/vexa-launch|share/applications/[^/]+\.desktop|share/metainfo/[^/]+\.xml|share/icons/hicolor/[0-9]+x[0-9]+/apps/vexa\.png|share/vexa/samples/[^/]+|share/doc/vexa/[^/]+)$' || true)
[ -z "$stray" ] || fail "unexpected files in the package: $stray"

# Unpack, and check that what the desktop entry and metainfo name exists in the package.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
entry="$root/usr/share/applications/io.vexa.Vexa.desktop"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', not in /usr/bin"
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "the desktop entry's icon '$icon_name' is missing"
grep -q '<launchable type="desktop-id">io.vexa.Vexa.desktop</launchable>' \
  "$root/usr/share/metainfo/io.vexa.Vexa.metainfo.xml" || fail "the metainfo does not launch io.vexa.Vexa.desktop"

# Start the unpacked launcher offscreen with a scratch home. A program that knows
# VEXA_BENCH_EXIT_AFTER_FIRST_FRAME must print its first frame time and exit 0; one that does
# not must still be running, uncrashed, after 5 s (timeout's 124).
home="$scratch/home"
mkdir -p "$home"
if grep -q VEXA_BENCH_EXIT_AFTER_FIRST_FRAME "$source/app/main.cpp"; then
  limit=60 expected=0
else
  limit=5 expected=124
fi
status=0
env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen VEXA_BENCH_EXIT_AFTER_FIRST_FRAME=1 \
  timeout -k 5 "$limit" "$root/usr/bin/vexa-launch" >"$scratch/run.log" 2>&1 || status=$?
if [ "$status" -ne "$expected" ]; then
  fail "the unpacked program ended with status $status, expected $expected; its output:"
  sed 's/^/  /' "$scratch/run.log" >&2
elif [ "$expected" -eq 0 ]; then
  grep -E '^first-frame-ms [0-9]+' "$scratch/run.log" || fail "no 'first-frame-ms <n>' line in the output"
fi
for f in help.htm actor.gif bg.mp3; do
  cmp -s "$source/samples/$f" "$home/.local/share/vexa/$f" || fail "sample $f was not copied to the player's directory"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "package: all checks passed"
