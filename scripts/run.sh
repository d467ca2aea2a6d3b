#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Vexa beside the sample files (help page,
# animation, music) in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF
cd samples
exec ../build/app/vexa "$@"
