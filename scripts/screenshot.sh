#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window on a virtual X screen exactly its size, started
# beside the sample files, shot before the news window pops up. Needs Xvfb and ImageMagick
# (scripts/setup.sh --test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshot.png}")
mkdir -p "$(dirname "$out")"
[ -x build/app/vexa ] || scripts/build.sh build
shoot() {
  xvfb-run -a -s "-screen 0 365x471x24" bash -c "
    cd samples && ../build/app/vexa & pid=\$!
    sleep 0.8
    import -window root '$out'
    kill \$pid"
}
if [ -x scripts/with-pulse.sh ]; then
  export -f shoot; export out
  scripts/with-pulse.sh bash -c shoot
else
  shoot
fi
echo "wrote $out"
