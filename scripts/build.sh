#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <dir> [cmake options...]
# With VEXA_CONFIGURE_ONLY=1 it configures and stops (the scripts' own test uses that).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
[ -n "${VEXA_CONFIGURE_ONLY:-}" ] && exit 0
cmake --build "$dir" -j "$(nproc)"
