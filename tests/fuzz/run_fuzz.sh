#!/usr/bin/env bash
# Builds a fuzz target (the engine's, or the news page's) with clang++-14 (libFuzzer, AddressSanitizer, UBSan) and runs it
# for a bounded time, starting from the committed seed corpus. Exits non-zero on a crash, a
# sanitizer report or an invariant violation; the input that caused it is left in OUT_DIR.
#
#   tests/fuzz/run_fuzz.sh [SECONDS=60] [OUT_DIR=build-fuzz] [TARGET=engine|news_page|news_doc]
#   RUNS=n also bounds the runs
#
# The main build uses g++, which has no libFuzzer, so this compiles on its own. Without
# clang++-14 (and its runtime, libclang-rt-14-dev) it says so and succeeds, so that a machine
# set up only for g++ still passes the test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
out=${2:-$root/build-fuzz}
runs=${RUNS:--1}
cxx=${FUZZ_CXX:-clang++-14}
target=${3:-engine}
name=${target}_fuzz

if ! command -v "$cxx" >/dev/null; then
  echo "$name: $cxx not found, skipped (install clang-14 and libclang-rt-14-dev, see scripts/setup.sh)"
  exit 0
fi

mkdir -p "$out/corpus" "$out/artifacts"
binary=$out/$name
case $target in
  engine)
    sources=("$root"/engine/*.cpp "$here/engine_fuzz.cpp")
    headers=("$root"/engine/*.h "$root"/tests/support/*.h)
    flags=(-I "$root/engine" -I "$root/tests/support")
    libs=()
    corpus=$here/corpus
    max_len=4096
    ;;
  news_page)
    # The page's rewriting as the news program runs it: Gumbo alone.
    command -v pkg-config >/dev/null && pkg-config --exists gumbo || {
      echo "$name: gumbo not found by pkg-config, skipped"
      exit 0
    }
    sources=("$root/windows/news/NewsPage.cpp" "$root/windows/news/NewsDoc.cpp" "$here/news_page_fuzz.cpp")
    headers=("$root/windows/news/NewsPage.h" "$root/windows/news/NewsDoc.h")
    # shellcheck disable=SC2207
    flags=(-I "$root/windows/news" $(pkg-config --cflags gumbo))
    # shellcheck disable=SC2207
    libs=($(pkg-config --libs gumbo))
    corpus=$here/corpus-news
    max_len=65536
    ;;
  news_doc)
    # The game's reader of the page's description, as a news program taken over could write it.
    sources=("$root/windows/news/NewsDoc.cpp" "$here/news_doc_fuzz.cpp")
    headers=("$root/windows/news/NewsDoc.h")
    flags=(-I "$root/windows/news")
    libs=()
    corpus=$here/corpus-doc
    max_len=65536
    ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac

stale=0
[ -x "$binary" ] || stale=1
for f in "${sources[@]}" "${headers[@]}" "$0"; do
  [ "$f" -nt "$binary" ] && stale=1
done
if [ "$stale" -eq 1 ]; then
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      "$cxx" -x c++ -fsanitize=fuzzer - -o "$out/probe" 2>/dev/null; then
    echo "$name: $cxx cannot link libFuzzer, skipped (install libclang-rt-14-dev, see scripts/setup.sh)"
    exit 0
  fi
  rm -f "$out/probe"
  echo "$name: building $binary"
  "$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    "${flags[@]}" "${sources[@]}" "${libs[@]}" -o "$binary.tmp"
  mv "$binary.tmp" "$binary"
fi

# New inputs go to the build's corpus; the committed seeds are only read.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$binary" "$out/corpus" "$corpus" \
  -max_total_time="$seconds" -runs="$runs" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1
