#!/usr/bin/env bash
# Regenerates every built-in asset and sample file (see tools/README.md).
# Usage: tools/make_assets.sh [group ...]   groups: bitmaps icon sounds help actor music
set -euo pipefail

PY=/usr/bin/python3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

[ -x "$PY" ] || { echo "make_assets: $PY not found (apt-get install python3)" >&2; exit 1; }
"$PY" -c 'import PIL' 2>/dev/null || { echo "make_assets: PIL missing (apt-get install python3-pil)" >&2; exit 1; }
command -v lame >/dev/null || { echo "make_assets: lame missing (apt-get install lame)" >&2; exit 1; }

exec "$PY" "$here/make_assets.py" "$@"
