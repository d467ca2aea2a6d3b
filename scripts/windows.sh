#!/usr/bin/env bash
# Builds Vexa as a Windows program on Debian 12 and packs it into a zip a player unpacks and runs:
#   scripts/windows.sh             libraries (once), the game, its tests under wine, the zip
#   scripts/windows.sh --no-tests  the same without the tests
# The libraries Debian has no MinGW-w64 build of are cross-built once from Debian's sources into
# a cache outside the checkout (scripts/windows-libs.sh; about an hour on 2 cores the first time).
# The game is built in build-w64, installed into build-w64/stage/Vexa and zipped beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=1
[ "${1:-}" = "--no-tests" ] && tests=0

scripts/setup.sh --windows
prefix=$(scripts/windows-libs.sh)
dir=build-w64
# ccache (where installed) then reuses what another checkout of the same sources compiled.
export CCACHE_BASEDIR=$PWD
scripts/windows-configure.sh "$dir" "$prefix"
. scripts/wine-env.sh "$dir" "$prefix"
cmake --build "$dir" -j "$(nproc)"

# Installed into a fresh folder, with every DLL the programs load and Qt's plugins; the
# wine prefix's system folder is where Windows' own DLLs are recognised (and left out).
stage=$PWD/$dir/stage/Vexa
rm -rf "$dir/stage"
PATH="$prefix/bin:$WINEPREFIX/drive_c/windows/system32:$PATH" cmake --install "$dir" --prefix "$stage"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
zip=$dir/Vexa-$version-windows-x64.zip
rm -f "$zip"
(cd "$dir/stage" && zip -qr9 "../$(basename "$zip")" Vexa)
echo "windows: $zip ($(du -h "$zip" | cut -f1))"

if [ "$tests" = 1 ]; then
  scripts/wine-tests.sh "$dir" "$prefix" build
  scripts/windows-smoke.sh "$zip" "$dir/smoke" "$(sed -n 's/^VEXA_NEWS_HOST:STRING=//p' "$dir/CMakeCache.txt")"
fi
