#!/usr/bin/env bash
# CPU used by the running game with no game started: starts the program in the current
# directory (so that its optional files there are used), lets it settle, then reads its user and
# system time from /proc/<pid>/stat over a window and ends it again.
#
#   idle_cpu.sh PROGRAM [SECONDS] [LABEL]     (platform and display come from the environment)
set -euo pipefail

program=$1
seconds=${2:-5}
label=${3:-${QT_QPA_PLATFORM:-default}}
settle=3  # past start-up, the effects and music being built and the news window's first timers

# utime + stime in clock ticks; the fields after the ")" that ends the command name.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  # After the name: state is field 3, so utime (14) and stime (15) are the 12th and 13th here.
  awk '{ print $12 + $13 }' <<<"$stat"
}

"$program" >/dev/null 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap cleanup EXIT

sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "idle_cpu ($label): $program exited during start-up" >&2
  exit 1
fi
hz=$(getconf CLK_TCK)
before=$(cpu_ticks "$pid")
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ticks "$pid")
end=$(date +%s.%N)

awk -v t="$((after - before))" -v hz="$hz" -v s="$start" -v e="$end" -v label="$label" 'BEGIN {
  wall = e - s; cpu = t / hz
  printf "idle CPU on %s: %.2f s of CPU in %.1f s = %.2f%% of one core\n", label, cpu, wall, 100 * cpu / wall
  printf "RESULT idle %s cpu_percent=%.2f\n", label, 100 * cpu / wall
}'
