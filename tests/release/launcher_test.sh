#!/bin/sh
# launcher_test.sh <path of dist/vexa-launch>
# Runs the launcher in a scratch install tree whose "vexa" is a stub that records its working
# directory and arguments, and checks where the player's directory goes, what is copied into it
# and when, and that the program is started there with the arguments intact.
set -eu
launcher=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexa-launcher.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix="$scratch/prefix"
mkdir -p "$prefix/bin" "$prefix/share/vexa/samples"
cp "$launcher" "$prefix/bin/vexa-launch"
chmod +x "$prefix/bin/vexa-launch"
cat >"$prefix/bin/vexa" <<'EOF'
#!/bin/sh
pwd >"$VEXA_STUB_LOG"
for a in "$@"; do printf '[%s]\n' "$a" >>"$VEXA_STUB_LOG"; done
exit 3
EOF
chmod +x "$prefix/bin/vexa"
for f in help.htm actor.gif bg.mp3; do echo "sample $f" >"$prefix/share/vexa/samples/$f"; done
log="$scratch/stub.log"

# run <expected player dir> <env assignments...>: runs the launcher with "a b" and "c" as
# arguments and checks the stub ran in the expected directory with them.
run() {
  expected=$1
  shift
  rm -f "$log"
  status=0
  env -u XDG_DATA_HOME VEXA_STUB_LOG="$log" "$@" "${launch:-$prefix/bin/vexa-launch}" "a b" c || status=$?
  [ "$status" -eq 3 ] || fail "launcher exit status $status, expected the program's 3"
  [ -f "$log" ] || { fail "program not started (expected in $expected)"; return; }
  printf '%s\n[a b]\n[c]\n' "$expected" | cmp -s - "$log" ||
    fail "program ran as: $(tr '\n' ' ' <"$log"); expected in $expected with [a b] [c]"
}
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }

# Where the player's directory goes.
home="$scratch/home dir"
run "$home/.local/share/vexa" HOME="$home"
run "$scratch/data/vexa" HOME="$home" XDG_DATA_HOME="$scratch/data"
run "$home/.local/share/vexa" HOME="$home" XDG_DATA_HOME="relative/data"  # relative: ignored
rm -f "$log"
if env -u XDG_DATA_HOME -u HOME VEXA_STUB_LOG="$log" "$prefix/bin/vexa-launch" 2>/dev/null; then
  fail "launcher succeeded with neither HOME nor XDG_DATA_HOME"
fi
[ ! -e "$log" ] || fail "program started with neither HOME nor XDG_DATA_HOME"

# First run: every sample is copied.
for f in help.htm actor.gif bg.mp3; do same "$prefix/share/vexa/samples/$f" "$home/.local/share/vexa/$f"; done

# A file the player put there first is kept; the missing samples are still copied.
data="$scratch/own"
mkdir -p "$data/vexa"
echo mine >"$data/vexa/help.htm"
run "$data/vexa" HOME="$home" XDG_DATA_HOME="$data"
[ "$(cat "$data/vexa/help.htm")" = mine ] || fail "the player's help.htm was replaced"
same "$prefix/share/vexa/samples/bg.mp3" "$data/vexa/bg.mp3"

# After the first run, a sample the player deleted stays deleted.
rm "$data/vexa/bg.mp3"
run "$data/vexa" HOME="$home" XDG_DATA_HOME="$data"
[ ! -e "$data/vexa/bg.mp3" ] || fail "a deleted sample came back on the second run"

# Started through a symbolic link elsewhere (as from /usr/games), it still finds its tree.
mkdir -p "$scratch/links"
ln -s "$prefix/bin/vexa-launch" "$scratch/links/vexa-launch"
launch="$scratch/links/vexa-launch"
run "$scratch/linked/vexa" HOME="$home" XDG_DATA_HOME="$scratch/linked"
launch=""
same "$prefix/share/vexa/samples/actor.gif" "$scratch/linked/vexa/actor.gif"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "launcher: all checks passed"
