#!/bin/sh
# One hour of autoplay without drawing: wall time, peak resident memory and the run report.
# Usage: bench/game/hour_run.sh [build-dir] [seconds] [more switchback options...]
#   e.g. the same hour without ads: bench/game/hour_run.sh build 3600 --offline
set -eu
build=${1:-build}
seconds=${2:-3600}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
data=$(mktemp -d)
out=$(mktemp)
/usr/bin/time -v "$build/switchback" --headless --autoplay --no-render --seconds "$seconds" --seed 7 \
    --data-dir "$data" --report - "$@" >"$out" 2>"$out.time"
cat "$out"
grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$out.time"
rm -rf "$data" "$out" "$out.time"
