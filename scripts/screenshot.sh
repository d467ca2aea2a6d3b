#!/usr/bin/env bash
# Takes the README's screenshots: the real window on a virtual X screen exactly its size,
# started beside the sample files and shot before the news window pops up, once at scale 1
# (docs/screenshot.png) and once at scale 2 (docs/screenshot@2x.png); then the records window
# (docs/records.png) over a few made-up best games, opened from the menu under a window manager.
# Needs Xvfb, openbox, xdotool and ImageMagick (scripts/setup.sh --test installs them).
#   scripts/screenshot.sh [out-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
shots_dir=$(realpath -m "${1:-docs}")
mkdir -p "$shots_dir"
[ -x build/app/vexa ] || scripts/build.sh build
shoot() {  # shoot <scale> <width> <height> <file>
  xvfb-run -a -s "-screen 0 $2x$3x24" bash -c "
    cd samples && QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$1 ../build/app/vexa & pid=\$!
    sleep 0.8
    import -window root '$4'
    kill \$pid"
}
shoot_both() {
  shoot 1 365 471 "$shots_dir/screenshot.png"
  shoot 2 730 942 "$shots_dir/screenshot@2x.png"
}
if [ -x scripts/with-pulse.sh ]; then
  export -f shoot shoot_both; export shots_dir
  scripts/with-pulse.sh bash -c shoot_both
else
  shoot_both
fi

# The records window: a private home holding a records file, the 功能 button, then 最高纪录 (the
# last item but one) chosen with the keys.
home=$(mktemp -d "${TMPDIR:-/tmp}/vexa-shot.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data/vexa"
cat >"$home/data/vexa/records.json" <<'JSON'
{"version": 1,
 "normal": [
  {"score": 48210, "stars": 48, "title": "Quib木偶师", "finished": "2026-12-15T12:31:07Z", "seconds": 1512},
  {"score": 31400, "stars": 31, "title": "Quib鉴赏师", "finished": "2026-12-16T19:05:40Z", "seconds": 1033},
  {"score": 12960, "stars": 12, "title": "Quib零售商", "finished": "2026-12-17T08:12:00Z", "seconds": 402},
  {"score": 7340, "stars": 7, "title": "Quib小宝贝", "finished": "2026-12-14T21:45:12Z", "seconds": 260},
  {"score": 2210, "stars": 2, "title": "Quib小宝贝", "finished": "2026-12-17T09:00:00Z", "seconds": 95}],
 "advanced": [
  {"score": 22050, "stars": 22, "title": "Quib收藏家", "finished": "2026-12-16T20:30:00Z", "seconds": 845},
  {"score": 9800, "stars": 9, "title": "Quib小宝贝", "finished": "2026-12-17T10:02:33Z", "seconds": 371}]}
JSON
cat >"$home/shoot.sh" <<SHOOT
cd samples
XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=xcb ../build/app/vexa & pid=\$!
sleep 2
main=\$(xdotool search --name '单机 Vexa' | head -1)
xdotool windowactivate --sync \$main
eval \$(xdotool getwindowgeometry --shell \$main)
xdotool mousemove \$((X + 212)) \$((Y + 13)) click 1
sleep 0.5
xdotool key Up Up Return
sleep 0.8
import -window "\$(xdotool search --name '最高纪录' | tail -1)" '$shots_dir/records.png'
kill \$pid
SHOOT
TZ=UTC scripts/with-pulse.sh scripts/with-x11-wm.sh bash "$home/shoot.sh"
echo "wrote $shots_dir/screenshot.png, $shots_dir/screenshot@2x.png and $shots_dir/records.png"
