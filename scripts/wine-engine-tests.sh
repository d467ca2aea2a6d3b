#!/usr/bin/env bash
# Builds the engine and its tests as a Windows program with MinGW-w64 and runs it under wine:
#   scripts/wine-engine-tests.sh [cross build dir] [native build dir]
# Passes when every test passes there and the tests that pass are exactly those of the native
# engine_tests in the native build folder, which must have been built. Then checks the Windows
# install step's DLL copying on a small program of its own. Wine gets a private prefix in the
# cross build folder (made once, on the first run) and no display.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-win}
native=${2:-build}

# Without the native results there is nothing to compare with: that is a failure, not a pass.
if [ ! -x "$native/tests/engine/engine_tests" ]; then
  echo "engine tests under wine: no native $native/tests/engine/engine_tests to compare with" >&2
  exit 1
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo --toolchain cmake/MinGW-w64.cmake \
  -DVEXA_ENGINE_ONLY=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target engine_tests vexa_probe

export WINEPREFIX=$PWD/$dir/wineprefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
scripts/wine-prefix.sh

out=$dir/engine_tests.wine.txt
status=0
wine "$dir/tests/engine/engine_tests.exe" --gtest_color=no >"$out" 2>&1 || status=$?
wineserver --wait
sed -n '/^\[==========\] .* ran\./,$p' "$out"
if [ "$status" -ne 0 ]; then
  cat "$out"
  echo "engine tests under wine: FAILED (exit $status)" >&2
  exit 1
fi

# The same tests as natively, none of them skipped or left out.
passed=$(sed -n 's/^\[       OK \] \([^ ]*\) (.*/\1/p' "$out" | sort)
expected=$("$native/tests/engine/engine_tests" --gtest_list_tests |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' | sort)
if [ -z "$expected" ] || [ "$passed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$passed") >&2 || true
  echo "engine tests under wine: not the native set (< native only, > wine only)" >&2
  exit 1
fi
echo "engine tests under wine: $(echo "$passed" | wc -l) passed, the same as natively"

ctest --test-dir "$dir" -R '^windows_install_dlls$' --no-tests=error --output-on-failure
