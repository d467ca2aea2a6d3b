#!/usr/bin/env bash
# Runs a command inside a private headless Wayland session: sway on the headless backend with
# the software renderer, one 1280x1024 output, XWayland unless --no-xwayland. The command gets
# WAYLAND_DISPLAY, SWAYSOCK, XDG_RUNTIME_DIR and (with XWayland) DISPLAY; the compositor ends
# with it, and the command's exit status is passed through.
#
#   scripts/with-wayland.sh [--no-xwayland] command [args...]
#
# sway refuses to run as root. Run as root, the compositor and the command both run as the
# unprivileged user VEXA_WAYLAND_USER (default: nobody) with a private runtime directory and
# home; whatever the command reads must then be readable by that user. The exit status is 77
# when the compositor cannot start at all (no sway, no usable user), so that a test runner can
# report a skip rather than a failure.
set -euo pipefail

xwayland=enable
if [ "${1:-}" = "--no-xwayland" ]; then
  xwayland=disable
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--no-xwayland] command [args...]" >&2
  exit 2
fi
for tool in sway swaymsg; do
  command -v "$tool" >/dev/null || {
    echo "with-wayland: '$tool' not found (see scripts/setup.sh --test): cannot start a compositor" >&2
    exit 77
  }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vexa-wayland.XXXXXX")
chmod 755 "$dir"
sway_pid=
keyboard_pid=
cleanup() {
  [ -z "$keyboard_pid" ] || kill "$keyboard_pid" 2>/dev/null || true
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=${VEXA_WAYLAND_USER:-nobody}
  uid=$(id -u "$user" 2>/dev/null) && gid=$(id -g "$user" 2>/dev/null) || {
    echo "with-wayland: no user '$user' to run the compositor as" >&2
    exit 77
  }
  as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all --)
fi

mkdir -p "$dir/runtime" "$dir/home" "$dir/tmp"
chmod 700 "$dir/runtime" "$dir/home"
chmod 1777 "$dir/tmp"
[ ${#as_user[@]} -eq 0 ] || chown "$uid:$gid" "$dir/runtime" "$dir/home"

# Nothing of the user's is read: a config of our own, no input devices, no swaybar. sway's
# own children report their environment (DISPLAY with XWayland) once it is up.
cat >"$dir/config" <<CONFIG
output * mode 1280x1024 position 0 0
xwayland $xwayland
exec env > $dir/home/session.env
CONFIG

env -i PATH="$PATH" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" TMPDIR="$dir/tmp" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_user[@]}" sway --config "$dir/config" >"$dir/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 1 200); do
  [ -s "$dir/home/session.env" ] && grep -q '^WAYLAND_DISPLAY=' "$dir/home/session.env" && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q '^WAYLAND_DISPLAY=' "$dir/home/session.env" 2>/dev/null; then
  echo "with-wayland: sway did not start" >&2
  cat "$dir/sway.log" >&2
  exit 77
fi

session() { sed -n "s/^$1=//p" "$dir/home/session.env" | head -n1; }
export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" TMPDIR="$dir/tmp"
export WAYLAND_DISPLAY="$(session WAYLAND_DISPLAY)" SWAYSOCK="$(session SWAYSOCK)"
unset DISPLAY
[ "$xwayland" = disable ] || export DISPLAY="$(session DISPLAY)"
# A session type, as a desktop's login manager sets it: Qt reads it to choose its platform.
export XDG_SESSION_TYPE=wayland

# A keyboard for the whole session. Without input devices the seat has no keyboard, so a client
# asks for none; a virtual keyboard that came and went with each key (as wtype's does) would
# type into a client that has not yet bound it. This one stays, typing nothing.
if command -v wtype >/dev/null; then
  "${as_user[@]}" wtype -s 86400000 &
  keyboard_pid=$!
  for _ in $(seq 1 100); do
    "${as_user[@]}" swaymsg -t get_seats 2>/dev/null | grep -q '"keyboard"' && break
    sleep 0.05
  done
fi

set +e
"${as_user[@]}" "$@"
status=$?
set -e
exit "$status"
