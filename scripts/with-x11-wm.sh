#!/usr/bin/env bash
# Runs a command on a private virtual X screen (Xvfb) managed by a lightweight window manager
# (openbox), so that focus, activation, minimising and window properties behave as on a
# desktop. DISPLAY points at that screen for the command; both servers end with it, and the
# command's exit status is passed through.
#
#   scripts/with-x11-wm.sh ctest --test-dir build -L wm
#
# The screen is 1280 x 1024 unless VEXA_X11_SCREEN names another size (e.g. 1024x768).
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || {
    echo "with-x11-wm: '$tool' not found (see scripts/setup.sh --test)" >&2
    exit 1
  }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vexa-x11.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display number itself and writes it to the descriptor.
exec 3>"$dir/display"
screen=${VEXA_X11_SCREEN:-1280x1024}
[[ "$screen" =~ ^[0-9]+x[0-9]+$ ]] || { echo "with-x11-wm: VEXA_X11_SCREEN must read WIDTHxHEIGHT" >&2; exit 2; }
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 400); do  # up to 20 s on a busy machine
  [ -s "$dir/display" ] && break
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "with-x11-wm: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
# Only X11 here: a Wayland session around the tests must not pull the program onto it.
unset WAYLAND_DISPLAY

# openbox with its defaults and a private home: nothing of the user's is read.
mkdir -p "$dir/home"
HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" openbox >"$dir/openbox.log" 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 1 400); do  # up to 20 s on a busy machine
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    ready=1
    break
  fi
  sleep 0.05
done
[ "$ready" -eq 1 ] || { echo "with-x11-wm: openbox did not start" >&2; cat "$dir/openbox.log" >&2; exit 1; }

set +e
"$@"
status=$?
set -e
exit "$status"
