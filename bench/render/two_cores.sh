#!/bin/sh
# The drawn game on two cores: a minute of autoplay at 1080 x 1920 on the software renderer, pinned to two
# cores, several times; each run's frame times and the medians over the runs.
# Usage: bench/render/two_cores.sh [build-dir] [runs] [cores] [more switchback options...]
#   e.g. bench/render/two_cores.sh build 5 0,1 --width 540 --height 960
set -eu
build=${1:-build}
runs=${2:-5}
cores=${3:-0,1}
if [ $# -ge 3 ]; then shift 3; else shift $#; fi
out=$(mktemp -d)
i=1
while [ "$i" -le "$runs" ]; do
    mkdir "$out/data$i"
    taskset -c "$cores" "$build/switchback" --headless --autoplay --seconds 60 --seed 7 --width 1080 \
        --height 1920 --data-dir "$out/data$i" --report "$out/report$i.json" "$@" >/dev/null 2>&1
    i=$((i + 1))
done
# p50 p90 p99 max of all frames, then the longest frame and the count over 16.7 ms from game second 1 on.
python3 - "$out" "$runs" <<'PY'
import json, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
rows = []
for i in range(1, runs + 1):
    r = json.load(open(f"{out}/report{i}.json"))
    # Builds from before the report had the frames after the first second give the rest.
    f, late = r["frameMs"], r.get("afterFirstSecond", {"maxFrameMs": float("nan"), "framesOver16ms": -1})
    rows.append([f["p50"], f["p90"], f["p99"], f["max"], late["maxFrameMs"], late["framesOver16ms"],
                 r.get("framesOver16ms", -1)])
    print(f"run {i}: frames {r['frames']}  p50 {f['p50']:.2f}  p90 {f['p90']:.2f}  p99 {f['p99']:.2f}  "
          f"max {f['max']:.1f} ms;  after 1 s: max {late['maxFrameMs']:.2f} ms, "
          f"{late['framesOver16ms']} over 16.7 ms;  framesOver16ms {rows[-1][6]}")
    slow = late.get("slowest", [])
    if slow:
        print("  longest after 1 s (game second: ms): " +
              "  ".join(f"{s['atSecond']:.3f}: {s['ms']:.1f}" for s in slow))
m = [statistics.median(c) for c in zip(*rows)]
print(f"median of {runs}: p50 {m[0]:.2f}  p90 {m[1]:.2f}  p99 {m[2]:.2f}  max {m[3]:.1f} ms;  "
      f"after 1 s: max {m[4]:.2f} ms, {m[5]:g} over 16.7 ms;  framesOver16ms {m[6]:g}")
PY
rm -rf "$out"
