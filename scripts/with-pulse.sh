#!/usr/bin/env bash
# Runs a command under a private PulseAudio server whose only sink is a null sink
# ("vexa_null"), so sound can be played and recorded (vexa_null.monitor) on machines
# without a sound card. The server lives in a temporary runtime directory and is
# killed when the command ends; the command's exit status is passed through.
# With --pipewire the server is PipeWire's instead (pipewire, wireplumber and pipewire-pulse on a
# private D-Bus session), with the same null sink, reached through the same PulseAudio protocol.
#
#   scripts/with-pulse.sh ctest --test-dir build --output-on-failure
#   scripts/with-pulse.sh --pipewire build/bench/sound_bench --compare
set -euo pipefail

pipewire=0
if [ "${1:-}" = "--pipewire" ]; then
  pipewire=1
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--pipewire] command [args...]" >&2
  exit 2
fi
tools="pulseaudio pactl"
[ "$pipewire" -eq 1 ] && tools="pipewire wireplumber pipewire-pulse dbus-daemon pactl"
for tool in $tools; do
  command -v "$tool" >/dev/null || {
    echo "with-pulse: '$tool' not found (see scripts/setup.sh --test)" >&2
    exit 1
  }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/vexa-pulse.XXXXXX")
mkdir -p "$dir/runtime/pulse" "$dir/home" "$dir/state"
chmod 700 "$dir/runtime" "$dir/runtime/pulse"
socket="$dir/runtime/pulse/native"
log="$dir/pulseaudio.log"
server_pid=""
helper_pids=()

stop() {
  local pid=$1
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
}

cleanup() {
  stop "$server_pid"
  for pid in "${helper_pids[@]}"; do stop "$pid"; done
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
if [ "$pipewire" -eq 1 ]; then
  # PipeWire links streams to sinks through its session manager, which wants a D-Bus session:
  # a private one, in the same directory. The servers get the private directories; the command
  # does not.
  bus="unix:path=$dir/runtime/bus"
  private_env() {
    export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
           XDG_STATE_HOME="$dir/state" DBUS_SESSION_BUS_ADDRESS="$bus"
    unset PULSE_SERVER
  }
  (private_env; exec dbus-daemon --session --nofork --address="$bus") >"$dir/dbus.log" 2>&1 &
  helper_pids+=($!)
  for _ in $(seq 1 50); do [ -S "$dir/runtime/bus" ] && break; sleep 0.1; done
  (private_env; exec pipewire) >"$dir/pipewire.log" 2>&1 &
  helper_pids+=($!)
  for _ in $(seq 1 50); do [ -S "$dir/runtime/pipewire-0" ] && break; sleep 0.1; done
  (private_env; exec wireplumber) >"$dir/wireplumber.log" 2>&1 &
  helper_pids+=($!)
  (private_env; exec pipewire-pulse) >"$log" 2>&1 &
  server_pid=$!
fi
[ "$pipewire" -eq 1 ] || (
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
[ "$pipewire" -eq 1 ] || server_pid=$!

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
if [ "$pipewire" -eq 1 ]; then
  pactl load-module module-null-sink sink_name=vexa_null rate=44100 channels=2 >/dev/null
  # The session manager makes it the default once it sees it.
  for _ in $(seq 1 50); do
    pactl get-default-sink 2>/dev/null | grep -qx vexa_null && break
    pactl set-default-sink vexa_null >/dev/null 2>&1 || true
    sleep 0.1
  done
fi
pactl set-default-sink vexa_null >/dev/null 2>&1 || true

# Clients must never autospawn another server behind our back.
printf 'autospawn = no\n' >"$dir/client.conf"
export PULSE_CLIENTCONFIG="$dir/client.conf"
export VEXA_PULSE_SINK=vexa_null
# PipeWire's log does not name underruns as PulseAudio's does: the tests then count none.
[ "$pipewire" -eq 1 ] || export VEXA_PULSE_LOG="$log"
# OpenAL Soft (which sound_bench measures beside the game's output) would follow a driver list in
# the user's ~/.alsoftrc (say, straight to ALSA and the real card): here it must reach this server.
export ALSOFT_DRIVERS=pulse

set +e
"$@"
status=$?
set -e
exit "$status"
