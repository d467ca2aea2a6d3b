#!/usr/bin/env bash
# The real program on a Wayland desktop, seen from outside as a player sees it: run inside
# scripts/with-wayland.sh (a headless sway), started as a player starts it (no QT_QPA_PLATFORM),
# driven by real key events (wtype's virtual keyboard) and real mouse events (the session's
# virtual pointer), read back through the compositor (swaymsg's window tree: places, stacking,
# focus) and its screenshots (grim). The board is compared picture by picture.
#
#   wayland_test.sh VEXA SAMPLES_DIR xcb|wayland OTHER_PROGRAM
#
# The third argument is the platform the program is expected to choose in this session; the
# last a plain window of another program, which takes the keyboard when it appears.
set -uo pipefail

vexa=$1
samples=$2
expected_shell=$([ "$3" = xcb ] && echo xwayland || echo xdg_shell)
other_program=$4
platform=$3

for tool in swaymsg wtype grim jq convert; do
  command -v "$tool" >/dev/null || { echo "wayland_test: '$tool' not found (see scripts/setup.sh --test)" >&2; exit 1; }
done
[ -p "${VEXA_WAYLAND_POINTER:-}" ] || { echo "wayland_test: the session has no mouse (python3 missing?)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vexa-wl-test.XXXXXX")
vexa_pid=
other_pid=
cleanup() {
  [ -z "$vexa_pid" ] || kill "$vexa_pid" 2>/dev/null || true
  [ -z "$other_pid" ] || kill "$other_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
ok() { echo "ok   - $*"; }
fail() {
  echo "FAIL - $*"
  failures=$((failures + 1))
}
not() { ! "$@"; }
holds() { (( $1 )); }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# ---- The compositor's view ---------------------------------------------------------------------

# The window titled $1, as one JSON object (null if there is none). The main window and the
# music message share the title "单机 Vexa": $2 "main" takes only the 365 x 471 one, "other"
# any other.
window() {
  swaymsg -t get_tree | jq -c --arg t "$1" --arg kind "${2:-any}" '
    first(.. | objects | select(.name? == $t and (.window_rect? != null))
          | select($kind == "any" or (($kind == "main") == (.window_rect.width == 365 and .window_rect.height == 471))))
    // null'
}
# Content rectangle in screen coordinates: "x y w h".
content() { jq -r '"\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height)"' <<<"$1"; }
focused() { [ "$(jq -r '.focused' <<<"$1")" = true ]; }
# Floating windows, bottom to top, as "title|WxH".
stacking() {
  swaymsg -t get_tree |
    jq -r '[.. | objects | select(.type? == "workspace") | .floating_nodes[]? | "\(.name)|\(.window_rect.width)x\(.window_rect.height)"] | .[]'
}
wait_for() { # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
# Whether the window titled $1 (not the main window) lies above the main window.
above_main() {
  local order below above
  order=$(stacking)
  below=$(grep -n "^$main_title|365x471$" <<<"$order" | cut -d: -f1)
  above=$(grep -n "^$1|" <<<"$order" | grep -v ":$main_title|365x471$" | cut -d: -f1 | tail -n 1)
  (( ${above:-0} > ${below:-99} ))
}
shown() { [ "$(window "$1" "${2:-any}")" != null ]; }
has_keyboard() { focused "$(window "$1" "${2:-any}")"; }
gone() { ! shown "$1" "${2:-any}"; }

# ---- Input and pictures ------------------------------------------------------------------------

key() { wtype -k "$1"; sleep 0.15; }
# The mouse, in screen coordinates (see scripts/with-wayland.sh). A mouse that went away would
# leave the pipe without a reader: the write gives up rather than hang the suite.
pointer() { timeout 5 bash -c 'printf "%s\n" "$1" >"$VEXA_WAYLAND_POINTER"' _ "$*"; }
click() { # click X Y
  pointer to "$1" "$2"
  sleep 0.1
  pointer press
  sleep 0.1
  pointer release
}
# drag X Y DX DY: press at X,Y, move by DX,DY (tens) in ten steps as a hand does, release.
# The pause after the press leaves the program time to hand the drag to the compositor: motion
# before that goes to the program, not to the move.
drag() {
  pointer to "$1" "$2"
  sleep 0.2
  pointer press
  sleep 0.5
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pointer by $(($3 / 10)) $(($4 / 10))
    sleep 0.05
  done
  sleep 0.2
  pointer release
}
# shot FILE X Y W H: the screen region, as the player sees it.
shot() { grim -g "$2,$3 $4x$5" "$1"; }
# The bounding box "w h x y" of the pixels that differ between two pictures of one size
# ("0 0 0 0" when none do).
changed() {
  local box
  box=$(convert "$1" "$2" -compose difference -composite -colorspace gray -threshold 8% -format '%@' info: 2>/dev/null)
  [ -n "$box" ] || box=0x0+0+0
  # %@ of an all-black picture is a 0x0 box.
  tr 'x+' '  ' <<<"$box"
}
same() { read -r w _ <<<"$(changed "$1" "$2")"; [ "$w" -eq 0 ]; }
# The board shows no change for $1 seconds / changes within $1 seconds.
board() { shot "$1" "$bx" "$by" "$bw" "$bh"; }
still_for() { board "$work/still.png"; sleep "$1"; board "$work/still2.png"; same "$work/still.png" "$work/still2.png"; }
differs_from() { board "$work/now.png"; not same "$1" "$work/now.png"; }
moves_within() { board "$work/before.png"; wait_for "$1" differs_from "$work/before.png"; }

# ---- The program -------------------------------------------------------------------------------

cp "$samples"/* "$work"/
# A music file that cannot be played: the one music message comes on any machine.
echo "not music" >"$work/bg.mp3"
main_title="单机 Vexa"
news_title=游戏秘籍
music_title="单机 Vexa"

(cd "$work" && exec env -u QT_QPA_PLATFORM "$vexa" >"$work/vexa.log" 2>&1) &
vexa_pid=$!

if ! wait_for 20 shown "$main_title" main; then
  fail "the main window comes up"
  cat "$work/vexa.log"
  exit 1
fi
main=$(window "$main_title" main)
read -r mx my mw mh <<<"$(content "$main")"
ok "the main window comes up (${mw}x${mh} at $mx,$my)"
check "the program runs on the expected platform ($expected_shell)" [ "$(jq -r .shell <<<"$main")" = "$expected_shell" ]
output=$(swaymsg -t get_outputs | jq -r 'first(.[] | .rect) | "\(.width) \(.height)"')
read -r sw sh <<<"$output"
check "the main window is the game's fixed size" holds "mw == 365 && mh == 471"
check "the main window is centred" holds "(mx + mw / 2 - sw / 2) ** 2 <= 4 && (my + mh / 2 - sh / 2) ** 2 <= 4"
# The board, in screen coordinates.
bx=$((mx + 109)) by=$((my + 38)) bw=240 bh=420
painted() {
  shot "$work/first.png" "$mx" "$my" "$mw" "$mh"
  [ "$(convert "$work/first.png" -format '%k' info:)" -gt 50 ]
}
check "the first frame is painted (the skin, not one flat colour)" wait_for 15 painted

# The music message comes once the first frame is up: it must be above the main window, where
# the player can read and answer it.
if wait_for 10 shown "$music_title" other; then
  box=$(window "$music_title" other)
  check "the music message is above the main window" above_main "$music_title"
  check "the music message has the keyboard" focused "$box"
  key Return
  check "Return answers the music message" wait_for 15 gone "$music_title" other
else
  fail "the music message comes"
fi

# The news window pops up about a second after start. Wherever the compositor puts it, it must
# leave the board in sight and the keys with the game.
sleep 2.5
news=$(window "$news_title")
if [ "$news" != null ] && [ "$(jq -r .visible <<<"$news")" = true ]; then
  read -r nx ny nw nh <<<"$(jq -r '"\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"' <<<"$news")"
  check "the news window leaves the board uncovered" \
    holds "nx + nw <= bx || nx >= bx + bw || ny + nh <= by || ny >= by + bh"
  check "the news window leaves the keyboard with the main window" not focused "$news"
else
  ok "the news window leaves the board uncovered (not shown by itself)"
fi
check "the main window has the keyboard" wait_for 15 has_keyboard "$main_title" main

# ---- A game played by keys ---------------------------------------------------------------------

key F2
check "F2 starts a game" moves_within 10
# The falling piece pushed against one wall, then the other: the change between the two spans
# the board. Without the keys it would be one row of gravity in the middle. Each picture is
# taken once the keys have had their effect, however long a busy machine takes to show it.
board "$work/start.png"
at_left_wall() { board "$work/left.png"; read -r _ _ lx _ <<<"$(changed "$work/start.png" "$work/left.png")"; (( lx <= 20 )); }
wtype -k Left -k Left -k Left -k Left -k Left -k Left -k Left -k Left
wait_for 10 at_left_wall
spans_the_board() { board "$work/right.png"; read -r cw _ cx _ <<<"$(changed "$work/left.png" "$work/right.png")"; (( cw >= 180 && cx <= 20 )); }
wtype -k Right -k Right -k Right -k Right -k Right -k Right -k Right -k Right -k Right -k Right -k Right -k Right
wait_for 10 spans_the_board
read -r cw _ cx _ <<<"$(changed "$work/left.png" "$work/right.png")"
check "← and → move the piece from wall to wall (change ${cw}px wide at $cx)" holds "cw >= 180 && cx <= 20"
reaches_the_floor() {
  board "$work/dropped.png"
  read -r dw dh dx dy <<<"$(changed "$work/right.png" "$work/dropped.png")"
  (( dw > 0 && dy + dh >= bh - 25 ))
}
wtype -k space
wait_for 10 reaches_the_floor
read -r dw dh dx dy <<<"$(changed "$work/right.png" "$work/dropped.png")"
check "space drops the piece to the floor (change reaches y $((dy + dh)) of $bh)" holds "dw > 0 && dy + dh >= bh - 25"
check "the game runs on by itself (gravity)" moves_within 10
key F3
check "F3 pauses" wait_for 10 still_for 1.2
key F3
check "F3 resumes" moves_within 10

# ---- Another program takes the keyboard --------------------------------------------------------

# With ↓ held, another program's window appears and the compositor gives it the keyboard: the
# game pauses as F3 pauses it, the held key ends with the keyboard (its release goes to the
# other window), and coming back leaves the resume to the player.
wtype -P Down
sleep 0.1
QT_QPA_PLATFORM=$platform "$other_program" >"$work/other.log" 2>&1 &
other_pid=$!
check "another program's window takes the keyboard" wait_for 15 has_keyboard 另一个程序
check "losing the keyboard holds the game" wait_for 15 still_for 1.5
wtype -p Down
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
other_pid=
swaymsg -q "[title=\"^$main_title\$\"] focus"
check "the main window has the keyboard again" wait_for 15 has_keyboard "$main_title" main
check "coming back leaves the game held" still_for 1.5
key F3
board "$work/a.png"
sleep 0.3
board "$work/b.png"
read -r _ fh _ <<<"$(changed "$work/a.png" "$work/b.png")"
check "after F3 the piece falls at gravity's pace, not the ↓ held before (change ${fh}px high in 0.3 s)" holds "fh <= 100"

# ---- The window by the mouse -------------------------------------------------------------------

# The title bar is the program's own (its skin): 最小化 and 关闭 are buttons drawn on it, the
# rest of the skin drags the window by the compositor's own move.

# Minimising during a game holds it; coming back does not resume it, F3 does. sway has no
# minimised state: the window stays in sight (and the board with it) and is focused again.
click $((mx + 296)) $((my + 13))
check "最小化 holds the game" wait_for 15 still_for 1.5
swaymsg -q "[title=\"^$main_title\$\"] focus"
check "the main window has the keyboard again" wait_for 15 has_keyboard "$main_title" main
check "coming back leaves the game held" still_for 1.5
key F3
check "F3 resumes after minimising" moves_within 10

# Dragged by the title and by the skin beside the board, there and back.
at() { content "$(window "$main_title" main)"; }
while read -r handle hx hy dx dy; do
  read -r x0 y0 _ <<<"$(at)"
  arrived() { read -r x1 y1 _ <<<"$(at)"; (( (x1 - x0 - dx) ** 2 + (y1 - y0 - dy) ** 2 <= 100 )); }
  # A busy machine may hand the drag to the compositor only after the hand has moved on: a
  # drag that moved nothing is made again (a wrong move is judged as it stands).
  for _ in 1 2 3; do
    drag $((x0 + hx)) $((y0 + hy)) "$dx" "$dy"
    wait_for 5 arrived && break
    [ "$(at)" = "$x0 $y0 365 471" ] || break
  done
  read -r x1 y1 _ <<<"$(at)"
  check "dragged by $handle at $hx,$hy, the window follows by $dx,$dy (moved by $((x1 - x0)),$((y1 - y0)))" arrived
  # The program paints its new place and plays on: a drag is no pause.
  read -r mx my _ <<<"$(at)"
  bx=$((mx + 109)) by=$((my + 38))
  check "after the drag by $handle the game goes on where the window now is" moves_within 10
done <<'HANDLES'
the-title 60 12 80 50
the-skin 5 200 -80 -50
HANDLES

# 关闭 asks first; Cancel (Escape) keeps the program and gives the keyboard back.
click $((mx + 341)) $((my + 13))
if wait_for 15 shown 游戏安全退出提示; then
  check "关闭's question is above the main window" above_main 游戏安全退出提示
  check "关闭's question has the keyboard" wait_for 15 has_keyboard 游戏安全退出提示
  key Escape
  check "Cancel closes the question" wait_for 15 gone 游戏安全退出提示
  check "Cancel keeps the program running" kill -0 "$vexa_pid"
  check "Cancel gives the keyboard back to the main window" wait_for 15 has_keyboard "$main_title" main
else
  fail "关闭 asks first"
fi

# ---- Closing -----------------------------------------------------------------------------------

# The question comes above the main window with the keyboard; OK ends the program.
wtype -M ctrl -k x -m ctrl
if wait_for 15 shown 游戏安全退出提示; then
  check "the question is above the main window" above_main 游戏安全退出提示
  check "the question has the keyboard" wait_for 15 has_keyboard 游戏安全退出提示
  key Return
  check "OK closes the program" wait_for 15 bash -c "! kill -0 $vexa_pid 2>/dev/null"
else
  fail "Ctrl+X asks first"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; the program said:"
  cat "$work/vexa.log"
  exit 1
fi
echo "all checks passed"
