#!/usr/bin/env bash
# Takes the README's screenshots: the real window on a virtual X screen exactly its size,
# started beside the sample files and shot before the news window pops up, once at scale 1
# (docs/screenshot.png) and once at scale 2 (docs/screenshot@2x.png). Needs Xvfb and
# ImageMagick (scripts/setup.sh --test installs them).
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
echo "wrote $shots_dir/screenshot.png and $shots_dir/screenshot@2x.png"
