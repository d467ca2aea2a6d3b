#!/usr/bin/env bash
# Runs a command inside a private headless Wayland session: sway on the headless backend with
# the software renderer, one 1280x1024 output, XWayland unless --no-xwayland. The command gets
# WAYLAND_DISPLAY, SWAYSOCK, XDG_RUNTIME_DIR and (with XWayland) DISPLAY; the compositor ends
# with it, and the command's exit status is passed through.
#
# The seat has a keyboard (wtype's, for wtype -k) and, where python3 is found, a mouse the
# command drives by writing lines to the pipe named in VEXA_WAYLAND_POINTER:
#   to X Y        the cursor to X,Y on the screen (layout coordinates)
#   by DX DY      the cursor by DX,DY, as a hand on the mouse moves it (fractions allowed)
#   press|release the left button
# sway's own 'seat - cursor move' warps the cursor without the motion events a drag needs: a
# window the compositor is moving does not follow it.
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
pointer_pid=
cleanup() {
  [ -z "$keyboard_pid" ] || kill "$keyboard_pid" 2>/dev/null || true
  [ -z "$pointer_pid" ] || kill "$pointer_pid" 2>/dev/null || true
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
screen_w=1280 screen_h=1024
cat >"$dir/config" <<CONFIG
output * mode ${screen_w}x${screen_h} position 0 0
xwayland $xwayland
exec env > $dir/home/session.env
CONFIG

env -i PATH="$PATH" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" TMPDIR="$dir/tmp" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_user[@]}" sway --config "$dir/config" >"$dir/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 1 400); do  # up to 20 s on a busy machine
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
  for _ in $(seq 1 400); do  # up to 20 s on a busy machine
    "${as_user[@]}" swaymsg -t get_seats 2>/dev/null | grep -q '"keyboard"' && break
    sleep 0.05
  done
fi

# The mouse: a virtual pointer (wlr-virtual-pointer, which sway offers to any client), spoken
# to over the Wayland socket directly so that nothing beyond python3 is needed. Without it the
# seat has no pointer at all and clients get no pointer events, whatever sway's cursor does.
cat >"$dir/pointer.py" <<'POINTER'
import os, select, socket, struct, sys, time

fifo_path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
wayland = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
wayland.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]))

def request(obj, opcode, payload=b""):
    wayland.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)

def string(text):
    raw = text.encode() + b"\0"
    return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)

DISPLAY, REGISTRY, SYNC, MANAGER, POINTER = 1, 2, 3, 4, 5
INTERFACE = "zwlr_virtual_pointer_manager_v1"
request(DISPLAY, 1, struct.pack("<I", REGISTRY))  # wl_display.get_registry
request(DISPLAY, 0, struct.pack("<I", SYNC))      # wl_display.sync: the globals come before its done
manager, pending, synced = None, b"", False
while not synced:
    data = wayland.recv(65536)
    if not data:
        sys.exit("pointer: the compositor closed the connection")
    pending += data
    while len(pending) >= 8:
        obj, head = struct.unpack_from("<II", pending)
        size, opcode = head >> 16, head & 0xFFFF
        if len(pending) < size:
            break
        body, pending = pending[8:size], pending[size:]
        if obj == REGISTRY and opcode == 0:  # wl_registry.global
            name, length = struct.unpack_from("<II", body)
            if body[8:8 + length - 1].decode() == INTERFACE:
                manager = name
        elif obj == SYNC:
            synced = True
if manager is None:
    sys.exit("pointer: the compositor offers no " + INTERFACE)
request(REGISTRY, 0, struct.pack("<I", manager) + string(INTERFACE) + struct.pack("<II", 1, MANAGER))
request(MANAGER, 0, struct.pack("<II", 0, POINTER))  # create_virtual_pointer on the default seat

def now():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF

def fixed(value):
    return int(round(float(value) * 256)) & 0xFFFFFFFF

BTN_LEFT = 0x110
# Opened for reading and writing: the pipe never reports end of file between two writers.
commands, lines = os.open(fifo_path, os.O_RDWR), b""
while True:
    ready, _, _ = select.select([wayland, commands], [], [])
    if wayland in ready and not wayland.recv(65536):
        break
    if commands in ready:
        lines += os.read(commands, 4096)
        while b"\n" in lines:
            line, lines = lines.split(b"\n", 1)
            words = line.decode().split()
            if words[:1] == ["to"]:
                request(POINTER, 1, struct.pack("<IIIII", now(), int(words[1]), int(words[2]), width, height))
            elif words[:1] == ["by"]:
                request(POINTER, 0, struct.pack("<III", now(), fixed(words[1]), fixed(words[2])))
            elif words[:1] in (["press"], ["release"]):
                request(POINTER, 2, struct.pack("<III", now(), BTN_LEFT, words[0] == "press"))
            else:
                print("pointer: not understood:", line.decode(), file=sys.stderr)
                continue
            request(POINTER, 4)  # frame: the event is complete
POINTER
# The python3 the user finds: root's own may sit where the user cannot reach.
python=$("${as_user[@]}" bash -c 'command -v python3' 2>/dev/null || true)
if [ -n "$python" ]; then
  mkfifo -m 600 "$dir/pointer"
  [ ${#as_user[@]} -eq 0 ] || chown "$uid:$gid" "$dir/pointer"
  "${as_user[@]}" "$python" "$dir/pointer.py" "$dir/pointer" "$screen_w" "$screen_h" &
  pointer_pid=$!
  for _ in $(seq 1 400); do  # up to 20 s on a busy machine
    "${as_user[@]}" swaymsg -t get_seats 2>/dev/null | grep -q '"pointer"' && break
    kill -0 "$pointer_pid" 2>/dev/null || break
    sleep 0.05
  done
  # Named only when there is a mouse behind it: a pipe nobody reads would hang its writer.
  if "${as_user[@]}" swaymsg -t get_seats 2>/dev/null | grep -q '"pointer"'; then
    export VEXA_WAYLAND_POINTER="$dir/pointer"
  else
    echo "with-wayland: the virtual pointer did not come up: the session has no mouse" >&2
  fi
fi

set +e
"${as_user[@]}" "$@"
status=$?
set -e
exit "$status"
