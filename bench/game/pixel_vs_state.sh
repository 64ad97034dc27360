#!/bin/sh
# The player that sees only the picture against the one that reads the game's state: ten runs of 60 s each
# (seeds 1 to 10, 540 x 960, drawn headless), the best run score of each, and the pixel player's share.
# Usage: bench/game/pixel_vs_state.sh [build-dir] [seconds]
set -eu
build=${1:-build}
seconds=${2:-60}
score() {
    data=$(mktemp -d)
    "$build/switchback" --headless "$1" --seconds "$seconds" --seed "$2" --width 540 --height 960 \
        --data-dir "$data" --report - 2>/dev/null | sed -n 's/^  "score": \([0-9]*\),$/\1/p'
    rm -rf "$data"
}
state_total=0
pixel_total=0
echo "seed state pixels"
for seed in 1 2 3 4 5 6 7 8 9 10; do
    s=$(score --autoplay "$seed")
    p=$(score --autoplay-pixels "$seed")
    echo "$seed $s $p"
    state_total=$((state_total + s))
    pixel_total=$((pixel_total + p))
done
echo "mean state $((state_total / 10)).$((state_total % 10)), pixels $((pixel_total / 10)).$((pixel_total % 10)), share $((100 * pixel_total / state_total)) %"
