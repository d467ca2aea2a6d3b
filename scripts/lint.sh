#!/usr/bin/env bash
# Static checks over our C++ sources: clang-format (.clang-format, nothing rewritten) and
# clang-tidy (.clang-tidy) with the compile commands of a configured build tree.
#
#   scripts/lint.sh [build dir]      default build/
#
# LINT_JOBS sets clang-tidy's parallelism (default 2); LINT_OUTPUT=<dir> keeps the full output.
#
# Prints every finding, then a count per check; exits 1 when there is any finding, 2 when a
# tool or the compile commands are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
jobs=${LINT_JOBS:-2}

pick() {
  local tool
  for tool in "$@"; do
    if command -v "$tool" >/dev/null 2>&1; then
      echo "$tool"
      return
    fi
  done
  echo "lint: none of $* found (apt-get install clang-format clang-tidy)" >&2
  exit 2
}
format=$(pick clang-format-14 clang-format)
tidy=$(pick clang-tidy-14 clang-tidy)
run_tidy=$(pick run-clang-tidy-14 run-clang-tidy)
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json not found: configure the build first (scripts/build.sh $build)" >&2
  exit 2
fi

# Our C++ sources: never generated code, the build trees or third-party files.
dirs=(engine app windows assets tests bench)
# clang-tidy looks at the program's own code; tests and benchmarks are only formatted. All of
# them would take a quarter of an hour on two cores.
tidy_dirs=(${LINT_TIDY_DIRS:-engine app windows assets})
mapfile -t sources < <(find "${dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) -type f 2>/dev/null | sort)

log=$(mktemp -d "${TMPDIR:-/tmp}/vexa-lint.XXXXXX")
trap 'rm -rf "$log"' EXIT

echo "== clang-format (${#sources[@]} files)"
"$format" --dry-run --Werror "${sources[@]}" >"$log/format" 2>&1 || true
cat "$log/format"
# One finding per file that would change; the messages name the first differing lines.
format_files=$( (grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' "$log/format" || true) | cut -d: -f1 | sort -u | wc -l)

echo "== clang-tidy (translation units under ${tidy_dirs[*]} in $build)"
pattern="^$root/($(IFS='|'; echo "${tidy_dirs[*]}"))/"
"$run_tidy" -p "$build" -clang-tidy-binary "$(command -v "$tidy")" -j "$jobs" -quiet \
  -extra-arg=-Wno-unknown-warning-option "$pattern" >"$log/tidy" 2>"$log/tidy.err" || true
# run-clang-tidy colours its output; a header's finding is reported once per translation unit
# that includes it: count it once.
sed 's/\x1b\[[0-9;]*m//g' "$log/tidy" >"$log/tidy.txt"
grep -E '^/.*: (warning|error): .*\[[A-Za-z0-9.,_-]+\]$' "$log/tidy.txt" | sort -u >"$log/all" || true
# A finding placed inside Qt's or the system's headers is the analyzer losing track of
# ownership inside a library (QTimer::singleShot with a lambda is the known case): listed apart
# and not counted.
grep -E "$pattern" "$log/all" >"$log/findings" || true
grep -vE "$pattern" "$log/all" >"$log/foreign" || true
cat "$log/findings"
if [ -s "$log/foreign" ]; then
  echo "-- in library headers, not counted:"
  cat "$log/foreign"
fi
grep 'error:' "$log/tidy.err" | sort -u || true

if [ -n "${LINT_OUTPUT:-}" ]; then
  mkdir -p "$LINT_OUTPUT"
  cp "$log/format" "$log/tidy.txt" "$log/findings" "$log/foreign" "$LINT_OUTPUT/"
fi

echo "== summary"
printf '%6d  clang-format (files that would change)\n' "$format_files"
sed -E 's/.*\[([^]]+)\]$/\1/' "$log/findings" | tr ',' '\n' | sort | uniq -c | sort -rn |
  awk '{ printf "%6d  %s\n", $1, $2 }'
tidy_count=$(wc -l <"$log/findings")
if [ "$format_files" -ne 0 ] || [ "$tidy_count" -ne 0 ]; then
  echo "lint: $format_files file(s) to format, $tidy_count clang-tidy finding(s)"
  exit 1
fi
echo "lint: clean"
