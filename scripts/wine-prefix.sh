#!/usr/bin/env bash
# Makes the wine prefix named by $WINEPREFIX, once: a 64-bit Windows without Mono or Gecko
# (nothing here needs them, and their installers would ask for a download) and without a display.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the wine prefix in $WINEPREFIX (once)"
  mkdir -p "$WINEPREFIX"
  DISPLAY= WAYLAND_DISPLAY= wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
