#!/usr/bin/env bash
# Runs the Windows build's tests under wine, each a Windows process of its own, through CTest:
#   scripts/wine-tests.sh <Windows build dir> <libraries' prefix> [native build dir]
# Passes when every test there passes. The tests are those of the native build but for the
# suites that drive an X server, a Wayland compositor or the Debian package (listed at the end
# against the native build, when given); tests that wine cannot run say so with a skip, and their
# reasons are listed too. The sound tests play through wine's PulseAudio driver into the private
# server of scripts/with-pulse.sh, like the native ones.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
prefix=$2
native=${3:-}

export WINEPREFIX=$PWD/$dir/wineprefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# The DLLs the tests load come from where they were built: the libraries' prefix and the
# compiler's runtime (the installed game carries its own beside it).
export WINEPATH="$prefix/bin;/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
export QT_PLUGIN_PATH=$prefix/plugins QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
scripts/wine-prefix.sh
# One wine server for the whole run, rather than one started and ended per test.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

status=0
scripts/with-pulse.sh ctest --test-dir "$dir" --no-tests=error --output-on-failure --timeout 600 ||
  status=$?

log=$dir/Testing/Temporary/LastTest.log
if grep -q '^\[  SKIPPED \] [^ ]* (' "$log" 2>/dev/null; then
  echo "Skipped under wine (with the reason each gave):"
  grep -B3 '^\[  SKIPPED \] [^ ]* (' "$log" | grep -E 'Skipped|SKIPPED \] [^ ]* \(' | sed 's/^/  /' || true
fi
if [ -n "$native" ] && [ -f "$native/CTestTestfile.cmake" ]; then
  list() { ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }
  only=$(comm -23 <(list "$native") <(list "$dir") | sed 's/\..*//' | sort | uniq -c)
  [ -n "$only" ] && { echo "Native suites not run on Windows (tests per suite):"; echo "$only"; }
fi
if [ "$status" -ne 0 ]; then
  echo "tests under wine: FAILED" >&2
  exit 1
fi
echo "tests under wine: all passed"
