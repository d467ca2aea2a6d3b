#!/bin/sh
# run_or_skip.sh tool [args...]: runs the tool, or exits 77 (skipped) when it is not installed.
command -v "$1" >/dev/null 2>&1 || { echo "skipped: $1 is not installed"; exit 77; }
exec "$@"
