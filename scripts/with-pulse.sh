#!/usr/bin/env bash
# Runs a command under a private PulseAudio server whose only sink is a null sink
# ("vexa_null"), so sound can be played and recorded (vexa_null.monitor) on machines
# without a sound card. The server lives in a temporary runtime directory and is
# killed when the command ends; the command's exit status is passed through.
#
#   scripts/with-pulse.sh ctest --test-dir build --output-on-failure
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 command [args...]" >&2
  exit 2
fi
for tool in pulseaudio pactl; do
  command -v "$tool" >/dev/null || {
    echo "with-pulse: '$tool' not found (install pulseaudio and pulseaudio-utils, see scripts/setup.sh)" >&2
    exit 1
  }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vexa-pulse.XXXXXX")
mkdir -p "$dir/runtime/pulse" "$dir/home" "$dir/state"
chmod 700 "$dir/runtime" "$dir/runtime/pulse"
socket="$dir/runtime/pulse/native"
log="$dir/pulseaudio.log"
server_pid=""

cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server logs at debug level, without its rate limit, so that every underrun of a playback
# stream (a dropout: the client did not deliver in time) is in the log; the sound tests read it
# (VEXA_PULSE_LOG) to tell a dropout of a busy machine from a fault of the player.
# A private HOME and state dir keep the server away from the user's cookie and
# config. As root the per-user mode still works (it only warns); --system=no keeps
# it that way, and --disallow-exit stops a client from shutting it down. No config
# files are read (-n), so nothing but the two modules below is loaded, and anonymous
# access on the socket means clients need no cookie.
(
  export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse" \
         PULSE_STATE_PATH="$dir/state" XDG_CONFIG_HOME="$dir/home/.config"
  unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
  export PULSE_LOG_NO_RATELIMIT=1
  exec pulseaudio --daemonize=no --system=no --exit-idle-time=-1 --disallow-exit \
    --disallow-module-loading=no --use-pid-file=no -n \
    --load="module-null-sink sink_name=vexa_null rate=44100 channels=2" \
    --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
    --log-target=stderr --log-level=debug --log-time=1
) >"$log" 2>&1 &
server_pid=$!

export PULSE_SERVER="unix:$socket"
ready=0
for _ in $(seq 1 200); do  # up to ~20 s on a busy machine
  if ! kill -0 "$server_pid" 2>/dev/null; then
    break
  fi
  if pactl info >/dev/null 2>&1; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  echo "with-pulse: the private PulseAudio server did not start; its log:" >&2
  sed 's/^/  /' "$log" >&2 || true
  exit 1
fi
pactl set-default-sink vexa_null >/dev/null 2>&1 || true

# Clients must never autospawn another server behind our back.
printf 'autospawn = no\n' >"$dir/client.conf"
export PULSE_CLIENTCONFIG="$dir/client.conf"
export VEXA_PULSE_SINK=vexa_null
export VEXA_PULSE_LOG="$log"
# OpenAL Soft would follow a driver list in the user's ~/.alsoftrc (say, straight to ALSA and the
# real card): here it must reach this server and nothing else.
export ALSOFT_DRIVERS=pulse

set +e
"$@"
status=$?
set -e
exit "$status"
