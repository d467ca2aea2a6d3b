#!/usr/bin/env bash
# scripts_test.sh <source dir>: the play command and the test command share build/, and the
# test command must find every suite whichever ran before it. In a scratch copy of the source,
# configures as the play command does, then as the test command does (configure only, no
# build), and lists the tests the tree would run.
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The tracked files and new ones not ignored: the tree as a fresh clone would have it, with
# the change under test.
git -C "$src" ls-files -z --cached --others --exclude-standard |
  (cd "$src" && xargs -0 tar -cf - --no-recursion) | tar -xif - -C "$scratch"
cd "$scratch"

listed() { ctest --test-dir build -N 2>/dev/null | sed -n 's/^Total Tests: //p'; }

VEXA_CONFIGURE_ONLY=1 scripts/run.sh
echo "after the play command's configure: $(listed) tests"
VEXA_CONFIGURE_ONLY=1 scripts/test.sh
count=$(listed)
echo "after the test command's configure: $count tests"

# Suites of three folders: the engine's, the window's, the release checks.
names=$(ctest --test-dir build -N)
for suite in engine_boundary app.music_without_audio release_launcher; do
  grep -q "$suite" <<<"$names" || { echo "missing after play then test: $suite" >&2; exit 1; }
done
[ "${count:-0}" -gt 10 ] || { echo "too few tests listed: ${count:-0}" >&2; exit 1; }
