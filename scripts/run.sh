#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Vexa beside the sample files (help page,
# animation, music) in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Shares build/ with the test command, which states its own options: whichever ran last, the
# other still gets what it needs.
scripts/build.sh build -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF
[ -n "${VEXA_CONFIGURE_ONLY:-}" ] && exit 0
cd samples
exec ../build/app/vexa "$@"
