#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite twice: a normal build, then
# one under AddressSanitizer and UndefinedBehaviorSanitizer. Audio tests run against a private
# sound server with a null output. The engine's tests also run as a Windows program under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

scripts/build.sh build
scripts/lint.sh build
scripts/with-pulse.sh ctest --test-dir build --output-on-failure --timeout 300
scripts/wine-engine-tests.sh build-win build

scripts/build.sh build-asan -DVEXA_SANITIZE=ON -DVEXA_BUILD_BENCH=OFF
scripts/with-pulse.sh ctest --test-dir build-asan --output-on-failure --timeout 600
