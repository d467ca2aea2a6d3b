#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite twice: a normal build, then
# one under AddressSanitizer and UndefinedBehaviorSanitizer. Audio tests run against a private
# sound server with a null output. The engine's tests also run as a Windows program under wine,
# and so do the front end's when the Windows libraries are there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every option a tree's tests depend on is stated here: build/ is shared with the play command,
# whose cache turns the tests off, and a cached value must never decide what gets tested.
normal=(-DVEXA_BUILD_TESTS=ON -DVEXA_BUILD_BENCH=ON -DVEXA_SANITIZE=OFF -DVEXA_ENGINE_ONLY=OFF)
sanitized=(-DVEXA_BUILD_TESTS=ON -DVEXA_BUILD_BENCH=OFF -DVEXA_SANITIZE=ON -DVEXA_ENGINE_ONLY=OFF)
# A run that finds no tests fails instead of passing on nothing.
run_ctest=(scripts/with-pulse.sh ctest --no-tests=error --output-on-failure)

scripts/build.sh build "${normal[@]}"
[ -n "${VEXA_CONFIGURE_ONLY:-}" ] && exit 0
scripts/lint.sh build
"${run_ctest[@]}" --test-dir build --timeout 300
scripts/wine-engine-tests.sh build-win build
# The front end's tests as a Windows program too, once scripts/windows.sh has built the Windows
# libraries (an hour the first time, too long for every test run).
# Not yet a gate: a few of them still fail under wine (docs/windows.md says which), so their
# result is reported here and left out of this command's verdict until they pass.
if prefix=$(scripts/windows-libs.sh --check); then
  export CCACHE_BASEDIR=$PWD
  if scripts/windows-configure.sh build-w64 "$prefix" &&
    (. scripts/wine-env.sh build-w64 "$prefix" && cmake --build build-w64 -j "$(nproc)") &&
    scripts/wine-tests.sh build-w64 "$prefix" build; then
    echo "The front end's tests under wine: all passed."
  else
    echo "NOTE: the front end's Windows build or its tests under wine did not all pass (see above);" \
      "not yet a gate of this command."
  fi
else
  echo "NOTE: the front end's tests under wine were NOT run: the Windows libraries are not built" \
    "(scripts/windows.sh builds them once, into ~/.cache/vexa-windows)."
fi

scripts/build.sh build-asan "${sanitized[@]}"
"${run_ctest[@]}" --test-dir build-asan --timeout 600
