#!/usr/bin/env bash
# Builds the benchmarks in a Release tree (build-bench, unless BUILD_DIR says otherwise), runs
# every one of them offscreen and under Xvfb, and ends with a Markdown table of the figures and
# the machine they were taken on.
#
#   bench/run_all.sh                 RUNS=15 SAMPLES=3000 IDLE_SECONDS=5 JOBS=2 by default
#
# Needs xvfb-run for the Xvfb half. When scripts/with-pulse.sh and PulseAudio are there, the
# start-up runs get a private sound server, so that "everything loaded" includes real audio
# output instead of a program that found no device.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-$root/build-bench}
runs=${RUNS:-15}
samples=${SAMPLES:-3000}
idle_seconds=${IDLE_SECONDS:-5}
jobs=${JOBS:-2}
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24")

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXA_BUILD_TESTS=OFF >/dev/null
fi
if grep -q '^benchmark_DIR:PATH=.*NOTFOUND' "$build/CMakeCache.txt"; then
  echo "Google Benchmark is missing: run scripts/setup.sh --test, then remove $build and try again" >&2
  exit 1
fi
cmake --build "$build" -j "$jobs" --target vexa engine_bench bare_window startup_bench latency_bench sound_bench news_bench

vexa=$build/app/vexa
benchdir=$build/bench

# The program reads its optional files (the animation, the music) from the current directory.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexa-bench.XXXXXX")
# The Wayland runs happen as an unprivileged user (the compositor refuses root): let it in.
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
cp "$root"/samples/* "$scratch"/
results=$scratch/results.txt
: >"$results"

with_sound=()
sound_note="no sound server (the game finds no audio device)"
if [ -x "$root/scripts/with-pulse.sh" ] && command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  with_sound=("$root/scripts/with-pulse.sh")
  sound_note="private PulseAudio server with a null sink"
fi

# Runs a command, shows its output and keeps its RESULT lines.
run() {
  local out
  out=$("$@" 2> >(grep -v -e '^No audio device detected' -e 'XDG_RUNTIME_DIR' >&2)) || {
    echo "$out"
    echo "FAILED: $*" >&2
    return 0
  }
  echo "$out"
  grep '^RESULT' <<<"$out" >>"$results" || true
}

echo "== engine (one core, virtual clock)"
engine_out=$(taskset -c 0 "$benchdir/engine_bench" 2>/dev/null || "$benchdir/engine_bench")
echo "$engine_out"

echo "== start-up, offscreen"
(cd "$scratch" && QT_QPA_PLATFORM=offscreen run "${with_sound[@]}" "$benchdir/startup_bench" \
  --game "$vexa" --bare "$benchdir/bare_window" --workdir "$scratch" --runs "$runs" --label offscreen)
echo "== start-up, Xvfb"
(cd "$scratch" && run env -u QT_QPA_PLATFORM "${with_sound[@]}" "${xvfb[@]}" "$benchdir/startup_bench" \
  --game "$vexa" --bare "$benchdir/bare_window" --workdir "$scratch" --runs "$runs" --label xvfb)

# Wayland: a headless sway (scripts/with-wayland.sh), once through XWayland (the program's
# choice when there is one; both programs on X11) and once natively. The sound server is not
# reachable from the compositor's user there, so these runs find no audio device.
with_wayland=$root/scripts/with-wayland.sh
if command -v sway >/dev/null; then
  echo "== start-up, Wayland through XWayland"
  (cd "$scratch" && run env QT_QPA_PLATFORM=xcb "$with_wayland" "$benchdir/startup_bench" \
    --game "$vexa" --bare "$benchdir/bare_window" --workdir "$scratch" --runs "$runs" --label xwayland)
  echo "== start-up, Wayland natively"
  (cd "$scratch" && run env QT_QPA_PLATFORM=wayland "$with_wayland" --no-xwayland "$benchdir/startup_bench" \
    --game "$vexa" --bare "$benchdir/bare_window" --workdir "$scratch" --runs "$runs" --label wayland)
fi

echo "== input to paint"
(cd "$scratch" && QT_QPA_PLATFORM=offscreen run "$benchdir/latency_bench" --samples "$samples" --label offscreen)
(cd "$scratch" && run env -u QT_QPA_PLATFORM "${xvfb[@]}" "$benchdir/latency_bench" --samples "$samples" --label xvfb)

echo "== hostile news pages (subset, layout at 334 x 276, longest UI stall)"
(cd "$scratch" && QT_QPA_PLATFORM=offscreen run "$benchdir/news_bench" --label offscreen)
(cd "$scratch" && run env -u QT_QPA_PLATFORM "${xvfb[@]}" "$benchdir/news_bench" --label xvfb)

echo "== sound at the output (private null sink, recorded)"
if [ ${#with_sound[@]} -gt 0 ]; then
  run "${with_sound[@]}" "$benchdir/sound_bench" --candidate room
  # (sound_bench --compare puts the game's output beside OpenAL Soft and cubeb, with a steady tone
  # for the dropouts; it takes minutes, so it is run by hand, also under with-pulse.sh --pipewire.)
else
  echo "skipped: no PulseAudio to record from"
fi

echo "== idle CPU, no game started"
(cd "$scratch" && QT_QPA_PLATFORM=offscreen run "$root/bench/idle_cpu.sh" "$vexa" "$idle_seconds" offscreen)
(cd "$scratch" && run env -u QT_QPA_PLATFORM "${xvfb[@]}" "$root/bench/idle_cpu.sh" "$vexa" "$idle_seconds" xvfb)

# ---- The table ---------------------------------------------------------------------------------

# field NAME LABEL KEY: a value from the RESULT lines, or "n/a".
field() {
  awk -v kind="$1" -v label="$2" -v key="$3" '
    $1 == "RESULT" && $2 == kind && $3 == label {
      for (i = 4; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == key) { print kv[2]; found = 1 } }
    }
    END { if (!found) print "n/a" }' "$results" | tail -n 1
}
# engine NAME KEY: a counter of a Google Benchmark line ("items_per_second=5.4M/s").
engine() {
  awk -v name="$1" -v key="$2" '
    index($1, name) == 1 { for (i = 2; i <= NF; ++i) if (index($i, key "=") == 1) { sub(key "=", "", $i); print $i } }
  ' <<<"$engine_out" | head -n 1
}
# engine_time NAME: the CPU time column of a Google Benchmark line, in µs.
engine_time() {
  awk -v name="$1" 'index($1, name) == 1 {
    t = $4; u = $5
    if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1e6
    printf "%.1f µs", t; exit
  }' <<<"$engine_out"
}
mib() { [ "$1" = n/a ] && echo n/a || awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ms() { [ "$1" = n/a ] && echo n/a || echo "$1 ms"; }
us() { [ "$1" = n/a ] && echo n/a || echo "$1 µs"; }

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
qt=$(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo unknown)
row() { printf '| %s | %s | %s | %s |\n' "$@"; }

echo
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, Linux $(uname -r), Qt $qt; start-up with $sound_note."
echo
echo "| Engine (virtual clock, one core) | normal games | advanced games | Target |"
row "---" "---" "---" "---"
row "Engine ticks per second (ticks and key events)" "$(engine 'BM_ScriptedGames/advanced:0' items_per_second)" \
  "$(engine 'BM_ScriptedGames/advanced:1' items_per_second)" "≥ 5M/s"
row "Heap allocations per tick after warm-up" "$(engine 'BM_ScriptedGames/advanced:0' allocs_per_item)" \
  "$(engine 'BM_ScriptedGames/advanced:1' allocs_per_item)" "0"
row "New game (order of 5000 pieces drawn, board cleared)" "$(engine_time 'BM_NewGame/advanced:0')" \
  "$(engine_time 'BM_NewGame/advanced:1')" "–"
echo
echo "| Wayland (headless sway, no audio device) | XWayland | native | Target |"
row "---" "---" "---" "---"
row "First frame: vexa / bare window (median of $runs)" \
  "$(ms "$(field startup xwayland game_ms)") / $(ms "$(field startup xwayland bare_ms)")" \
  "$(ms "$(field startup wayland game_ms)") / $(ms "$(field startup wayland bare_ms)")" "–"
row "First frame ratio" "$(field startup xwayland time_ratio)×" "$(field startup wayland time_ratio)×" "– / ≤ 1.3×"
row "Peak memory, all loaded: vexa / bare window" \
  "$(mib "$(field startup xwayland game_rss_kb)") / $(mib "$(field startup xwayland bare_rss_kb)")" \
  "$(mib "$(field startup wayland game_rss_kb)") / $(mib "$(field startup wayland bare_rss_kb)")" "–"
echo
echo "| Program | offscreen | Xvfb | Target |"
row "---" "---" "---" "---"
row "First frame: vexa / bare window (median of $runs)" \
  "$(ms "$(field startup offscreen game_ms)") / $(ms "$(field startup offscreen bare_ms)")" \
  "$(ms "$(field startup xvfb game_ms)") / $(ms "$(field startup xvfb bare_ms)")" "–"
row "First frame ratio" "$(field startup offscreen time_ratio)×" "$(field startup xvfb time_ratio)×" "≤ 2.0× / ≤ 1.3×"
row "Peak memory, all loaded: vexa / bare window" \
  "$(mib "$(field startup offscreen game_rss_kb)") / $(mib "$(field startup offscreen bare_rss_kb)")" \
  "$(mib "$(field startup xvfb game_rss_kb)") / $(mib "$(field startup xvfb bare_rss_kb)")" "–"
row "Peak memory ratio" "$(field startup offscreen rss_ratio)×" "$(field startup xvfb rss_ratio)×" "≤ 2.0×"
row "Key press to painted board, median" "$(us "$(field latency offscreen key_median_us)")" \
  "$(us "$(field latency xvfb key_median_us)")" "< 1 ms / < 1.5 ms"
row "Key press to painted board, 99th percentile" "$(us "$(field latency offscreen key_p99_us)")" \
  "$(us "$(field latency xvfb key_p99_us)")" "–"
row "Gravity tick to painted board, median / p99" \
  "$(us "$(field latency offscreen tick_median_us)") / $(us "$(field latency offscreen tick_p99_us)")" \
  "$(us "$(field latency xvfb tick_median_us)") / $(us "$(field latency xvfb tick_p99_us)")" "–"
row "Worst hostile news page: subset set and laid out at 334 x 276" "$(ms "$(field news offscreen layout_ms)")" \
  "$(ms "$(field news xvfb layout_ms)")" "≤ 20 ms"
row "Worst hostile news page: longest UI-thread stall during the load" "$(ms "$(field news offscreen gap_ms)")" \
  "$(ms "$(field news xvfb gap_ms)")" "≤ 50 ms"
row "Idle CPU, no game, ${idle_seconds} s (share of one core)" "$(field idle offscreen cpu_percent) %" \
  "$(field idle xvfb cpu_percent) %" "≈ 0"
echo
# phase LABEL PROGRAM NAME: one phase's median from the RESULT phases lines.
phase() {
  awk -v label="$1" -v program="program=$2" -v key="$3" '
    $1 == "RESULT" && $2 == "phases" && $3 == label && $4 == program {
      for (i = 5; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == key) { print kv[2]; found = 1 } }
    }
    END { if (!found) print "n/a" }' "$results" | tail -n 1
}
echo "| Before the first frame, median ms: vexa / bare window | offscreen | Xvfb | Wayland natively |"
row "---" "---" "---" "---"
phase_row() {
  row "$2" "$(phase offscreen vexa "$1") / $(phase offscreen bare "$1")" "$(phase xvfb vexa "$1") / $(phase xvfb bare "$1")" \
    "$(phase wayland vexa "$1") / $(phase wayland bare "$1")"
}
phase_row exec "Exec: loading the program and its libraries, their initialisers"
phase_row qapplication "QApplication (platform plugin, display connection)"
phase_row fonts-translations "Application font and translations"
phase_row style-sheets "Style sheets (set; parsed when the widgets are polished)"
phase_row pictures "Pictures: decoded and made for the device ratio"
phase_row window "Window construction (the rest of it)"
phase_row first-paint "Show and first paint"
echo
echo "| Sound (libpulse and our mixer on PulseAudio, null sink recorded) | measured | Target |"
echo "| --- | --- | --- |"
printf '| %s | %s | %s |\n' "Effect call to first sound at the output, median / p90" \
  "$(ms "$(field sound room effect_median_ms)") / $(ms "$(field sound room effect_p90_ms)")" "≤ 20 ms median"
printf '| %s | %s | %s |\n' "Effects heard of those played" \
  "$(field sound room effects_heard) / $(field sound room effects_played)" "all"
printf '| %s | %s | %s |\n' "First music Play() to first sound" "$(ms "$(field sound room music_start_ms)")" "< 200 ms"
printf '| %s | %s | %s |\n' "Longest silence at the loop point (20 loops)" \
  "$(ms "$(field sound room loop_gap_ms)")" "< 50 ms"
