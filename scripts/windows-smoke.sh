#!/usr/bin/env bash
# The packaged Windows game tried as a player would, under wine on a private X screen:
#   scripts/windows-smoke.sh <the zip> <work dir> [the news host the build names]
# Unzips it into a folder whose name has Chinese characters, with a fresh wine prefix (a fresh
# Windows user), and starts vexa.exe from its own folder, as a double-click does. A loopback
# server stands in for the news site, reached the way a player behind a proxy reaches it
# (http_proxy), and a private sound server (scripts/with-pulse.sh) for wine's audio. Passes when
# the main window comes, a key moves the piece, the effects are heard at the sound server, the
# news program asked the server for the page, and a game played to its end lands in
# records.json under the user's Windows data folder. Screenshots are left in the work dir.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" = "--inside" ]; then
  # On the private screen (DISPLAY is set): the game and its checks.
  folder=$2 work=$3 host=$4
  shot() { import -window root "$work/$1.png"; }
  python3 -u - "$work" >"$work/server.log" 2>&1 <<'PY' &
import http.server, os, sys
work = sys.argv[1]
page = "<html><body><h3>维克萨新闻</h3><p>本地测试服务器的新闻页。</p></body></html>".encode("gbk")
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET", self.path, flush=True)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=gbk")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
open(os.path.join(work, "port"), "w").write(str(server.server_port))
server.serve_forever()
PY
  server=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
  cd "$folder/Vexa/bin"
  http_proxy=http://127.0.0.1:$(cat "$work/port") wine vexa.exe >"$work/vexa.log" 2>&1 &
  game=$!
  trap 'kill $server 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
  title="单机 Vexa"
  win=""
  for _ in $(seq 120); do
    win=$(xdotool search --name "^$title\$" 2>/dev/null | head -1) && [ -n "$win" ] && break
    kill -0 $game 2>/dev/null || { cat "$work/vexa.log"; echo "smoke: vexa.exe ended before its window came" >&2; exit 1; }
    sleep 0.5
  done
  [ -n "$win" ] || { echo "smoke: no window titled $title within 60 s" >&2; exit 1; }
  echo "smoke: the window came"
  sleep 3
  shot 1-start
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  xdotool key --window "$win" F2
  sleep 1
  shot 2-game
  for _ in 1 2 3; do xdotool key --window "$win" Left; done
  sleep 0.3
  shot 3-left
  if [ "$(compare -metric AE "$work/2-game.png" "$work/3-left.png" null: 2>&1 || true)" = 0 ]; then
    echo "smoke: the keys changed nothing on the screen" >&2
    exit 1
  fi
  echo "smoke: the keys move the piece"
  # Hard drops until the well is full: the game is over and goes into the records. What wine
  # plays meanwhile is recorded from the private sound server's null sink.
  parec -d "$VEXA_PULSE_SINK.monitor" --format=s16le --rate=44100 --channels=2 --raw >"$work/sound.raw" &
  recorder=$!
  records=""
  for _ in $(seq 60); do
    xdotool key --window "$win" space
    sleep 0.4
    records=$(find "$WINEPREFIX/drive_c/users" -name records.json 2>/dev/null | head -1)
    [ -n "$records" ] && break
  done
  shot 4-over
  kill $recorder
  loudest=$(python3 -c 'import array, sys
b = open(sys.argv[1], "rb").read()
print(max(map(abs, array.array("h", b[:len(b) // 2 * 2])), default=0))' "$work/sound.raw")
  [ "$loudest" -gt 1000 ] || { echo "smoke: nothing was heard at the sound server (loudest sample $loudest)" >&2; exit 1; }
  echo "smoke: the effects were heard through wine's audio (loudest sample $loudest)"
  [ -n "$records" ] || { echo "smoke: no records.json under the Windows user's folders" >&2; exit 1; }
  echo "smoke: the game went into ${records#"$WINEPREFIX"/}"
  grep -q '"score"' "$records" || { cat "$records"; echo "smoke: records.json holds no game" >&2; exit 1; }
  case "$host" in
    *.invalid | "")
      echo "smoke: the build names no news server ($host): the news window says so" ;;
    *)
      grep -q "^GET $host/form2/news.htm" "$work/server.log" ||
        { cat "$work/server.log"; echo "smoke: the news program never asked for the page" >&2; exit 1; }
      echo "smoke: the news program fetched the page" ;;
  esac
  exit 0
fi

zip=$(realpath "$1")
work=$(realpath -m "$2")
host=${3:-}
rm -rf "$work" && mkdir -p "$work"
folder="$work/维克萨 游戏"
mkdir -p "$folder" && unzip -q "$zip" -d "$folder"
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
"$root/scripts/wine-prefix.sh"
"$root/scripts/with-pulse.sh" "$root/scripts/with-x11-wm.sh" \
  "$root/scripts/windows-smoke.sh" --inside "$folder" "$work" "$host"
