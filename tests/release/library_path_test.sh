#!/bin/sh
# library_path_test.sh <build dir> <planted library>
# The program runs in the player's folder, so nothing it loads may come from the current
# directory. Checks that no executable or shared object in the build tree, nor the installed
# program (cmake --install into a scratch prefix), carries an RPATH or RUNPATH entry that is
# empty (the loader reads it as the current directory) or not an absolute path; then starts the
# built and the installed program offscreen in a directory where every library they need is
# replaced by a planted one, beside a qt.conf that would point Qt at nothing, and checks that
# both start normally and that the planted library never ran.
set -eu
build=$(cd "$1" && pwd)
planted=$2
for tool in readelf timeout; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexa-libpath.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check_paths <file>: every RPATH/RUNPATH entry of an ELF file must be an absolute path.
checked=0
check_paths() {
  head -c 4 "$1" 2>/dev/null | grep -q 'ELF' || return 0
  checked=$((checked + 1))
  readelf -d "$1" 2>/dev/null | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\1 \2/p' |
    while read -r kind value; do
      # A trailing or doubled ':' is an empty entry, as is a value of nothing but ':'.
      printf '%s:' "$value" | tr ':' '\n' | sed '$d' | while IFS= read -r entry; do
        case "$entry" in
          /*) ;;
          *) echo "$1: $kind entry '$entry' in [$value]" ;;
        esac
      done
    done >>"$scratch/bad-paths"
}
: >"$scratch/bad-paths"
find "$build" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) ! -path '*/CMakeFiles/*' >"$scratch/files"
while IFS= read -r file; do check_paths "$file"; done <"$scratch/files"
[ "$checked" -gt 0 ] || fail "no ELF file found in $build"

prefix="$scratch/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "cmake --install"
fi
[ -x "$prefix/bin/vexa" ] || fail "no bin/vexa in the installed tree"
find "$prefix" -type f >"$scratch/files"
while IFS= read -r file; do check_paths "$file"; done <"$scratch/files"
if [ -s "$scratch/bad-paths" ]; then
  fail "search path entries that are empty or relative:"
  sort -u "$scratch/bad-paths" | sed 's/^/  /' >&2
fi
echo "library paths: $checked ELF files checked"

# The player's folder, with a planted copy of every library the program names and a qt.conf
# whose paths lead nowhere (Qt must not read one from the current directory).
player="$scratch/player"
mkdir -p "$player"
readelf -d "$build/app/vexa" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >"$scratch/needed"
grep -q '^libQt6Widgets\.so' "$scratch/needed" || fail "vexa does not name libQt6Widgets; needs: $(tr '\n' ' ' <"$scratch/needed")"
# The sound's libraries (libpulse, libsndfile) belong to the sound's module
# (libexec/vexa/vexa-sound.so), which the game loads after its first frame, or to the game itself
# in a build that links them (VEXA_SOUND_MODULE=OFF); libcurl and Gumbo to the news program
# (libexec/vexa/vexa-news) alone, which the game never maps.
if grep -E '^lib(curl|gumbo)\.so' "$scratch/needed" >&2; then
  fail "vexa maps the news libraries at exec"
fi
module="$build/libexec/vexa/vexa-sound.so"
if [ -f "$module" ]; then
  if grep -E '^lib(pulse|sndfile)\.so' "$scratch/needed" >&2; then
    fail "vexa maps the sound's libraries at exec, beside its module"
  fi
  readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >>"$scratch/needed"
  grep -q '^libpulse\.so' "$scratch/needed" || fail "the sound module does not name libpulse"
  echo vexa-sound.so >>"$scratch/needed"
else
  grep -q '^libpulse\.so' "$scratch/needed" || fail "vexa does not name libpulse, and there is no sound module"
fi
news="$build/libexec/vexa/vexa-news"
[ -x "$news" ] || fail "no news program at $news"
readelf -d "$news" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >>"$scratch/needed"
grep -q '^libcurl\.so' "$scratch/needed" || fail "the news program does not name libcurl"
sort -u -o "$scratch/needed" "$scratch/needed"
while IFS= read -r name; do cp "$planted" "$player/$name"; done <"$scratch/needed"
printf '[Paths]\nPrefix=/nonexistent\nPlugins=/nonexistent\n' >"$player/qt.conf"

# start <program>: it must reach its first frame and leave on its own, untouched by the plant.
start() {
  rm -f "$player/planted-library-loaded"
  status=0
  (cd "$player" && env QT_QPA_PLATFORM=offscreen VEXA_BENCH_EXIT_AFTER_FIRST_FRAME=1 \
    timeout -k 5 120 "$1" >"$scratch/run.log" 2>&1) || status=$?
  if [ -e "$player/planted-library-loaded" ]; then
    fail "$1 loaded a library planted in its current directory"
  elif [ "$status" -ne 0 ] || ! grep -q '^first-frame-ms ' "$scratch/run.log"; then
    fail "$1 did not start normally beside the planted files (status $status); its output:"
    sed 's/^/  /' "$scratch/run.log" >&2
  fi
}
start "$build/app/vexa"
[ -x "$prefix/bin/vexa" ] && start "$prefix/bin/vexa"
[ -x "$prefix/libexec/vexa/vexa-news" ] || fail "no libexec/vexa/vexa-news in the installed tree"

# The news program, built and installed, started in the player's folder as the game starts it:
# it confines itself and answers (a port where nothing listens: refused), loading nothing planted
# on the way.
news_start() {
  rm -f "$player/planted-library-loaded"
  status=0
  (cd "$player" && timeout -k 5 60 "$1" --timeout-ms 5000 http://127.0.0.1:1/ >"$scratch/run.log" 2>&1) || status=$?
  if [ -e "$player/planted-library-loaded" ]; then
    fail "$1 loaded a library planted in its current directory"
  elif [ "$status" -ne 0 ] || ! grep -q '^VEXA-NEWS/1 refused ' "$scratch/run.log"; then
    fail "$1 did not run normally beside the planted files (status $status); its output:"
    sed 's/^/  /' "$scratch/run.log" >&2
  fi
}
news_start "$news"
[ -x "$prefix/libexec/vexa/vexa-news" ] && news_start "$prefix/libexec/vexa/vexa-news"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "library paths: all checks passed"
