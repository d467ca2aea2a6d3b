#!/usr/bin/env bash
# Runs the Windows build's tests under wine, each a Windows process of its own, through CTest:
#   scripts/wine-tests.sh <Windows build dir> <libraries' prefix> [native build dir [ctest options]]
# Passes when every test there passes. The tests are those of the native build but for the
# suites that drive an X server, a Wayland compositor or the Debian package, and the fuzzers
# (tests/CMakeLists.txt); tests that wine cannot run say so with a skip, and their reasons are
# listed at the end. (The native build dir is taken for the test command's symmetry.) The sound tests play through wine's PulseAudio driver into the private
# server of scripts/with-pulse.sh, like the native ones.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
prefix=$2
native=${3:-}
shift $(($# < 3 ? $# : 3))

. scripts/wine-env.sh "$dir" "$prefix"
# One wine server for the whole run, rather than one started and ended per test, with wine's
# own services started here: started by the first test instead, they would inherit its output
# pipe and hold it open, and CTest would wait for its end.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot </dev/null >/dev/null 2>&1 || true

status=0
scripts/with-pulse.sh ctest --test-dir "$dir" --no-tests=error --output-on-failure --timeout 600 "$@" ||
  status=$?

log=$dir/Testing/Temporary/LastTest.log
if grep -q '^\[  SKIPPED \] [^ ]* (' "$log" 2>/dev/null; then
  echo "Skipped under wine (with the reason each gave):"
  grep -B3 '^\[  SKIPPED \] [^ ]* (' "$log" | grep -E 'Skipped|SKIPPED \] [^ ]* \(' | sed 's/^/  /' || true
fi
if [ "$status" -ne 0 ]; then
  echo "tests under wine: FAILED" >&2
  exit 1
fi
echo "tests under wine: all passed"
