#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, ASan+UBSan) in build-fuzz/ and runs each for SECONDS, as many at once
# as JOBS (default: the cores). They are seeded from ../shared/data and from small inputs made here; what
# they learn stays in build-fuzz/corpus/NAME for the next run. A finding is kept in build-fuzz/findings/NAME
# and fails the run.
#   tools/fuzz.sh [seconds] [fuzzer...]     (default 30 seconds, every fuzzer)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-30}
shift || true
JOBS=${JOBS:-$(nproc)}
DATA=$(cd "$ROOT/.." && pwd)/shared/data
OUT=$ROOT/build-fuzz
FONTS=/usr/share/fonts/truetype/dejavu

CC=clang CXX=clang++ SETUP_TARGET=fuzzers tools/setup.sh build-fuzz -DSWITCHBACK_FUZZ=ON -DSWITCHBACK_BENCH=OFF

ALL=(json_decode_fuzz vector_text_fuzz property_list_fuzz price_label_fuzz wav_fuzz image_fuzz font_fuzz
  preferences_fuzz)
FUZZERS=("${@:-${ALL[@]}}")

# Seeds that no shared data provides.
SEEDS=$OUT/seeds
mkdir -p "$SEEDS"/{vector_text,price_label,wav,preferences}
printf '(1.5, -2, 3e2)' >"$SEEDS/vector_text/3"
printf '(0,1)' >"$SEEDS/vector_text/2"
printf 'X50' >"$SEEDS/price_label/plain"
printf 'X 120 ' >"$SEEDS/price_label/blanks"
printf 'XX-7X' >"$SEEDS/price_label/two"
# 16-bit stereo PCM at 22050 Hz, four frames; and 8-bit mono at 8000 Hz, four frames.
printf 'RIFF\x34\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00data\x10\x00\x00\x00\x00\x00\xff\x7f\x00\x80\x10\x00\x20\x00\xe0\xff\x01\x00\x02\x00' \
  >"$SEEDS/wav/pcm16"
printf 'RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00data\x04\x00\x00\x00\x80\xff\x00\x40' \
  >"$SEEDS/wav/pcm8"
rm -f "$SEEDS/preferences/store.db"
sqlite3 "$SEEDS/preferences/store.db" \
  "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value);
   INSERT INTO preferences VALUES ('BestScore', 42), ('Name', 'ball'), ('GamesPlayed', 3);"

seeds_of() {
  case $1 in
    json_decode_fuzz) echo "$DATA/json/JSONTestSuite/test_parsing" ;;
    vector_text_fuzz) echo "$SEEDS/vector_text" ;;
    property_list_fuzz) echo "$DATA/plist" ;;
    price_label_fuzz) echo "$SEEDS/price_label" ;;
    wav_fuzz) echo "$SEEDS/wav" ;;
    image_fuzz) echo "$DATA/png/pngsuite $DATA/jpeg" ;;
    font_fuzz) echo "$FONTS" ;;
    preferences_fuzz) echo "$SEEDS/preferences" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS="suppressions=$ROOT/sanitizers/lsan.supp:print_suppressions=0"

run_one() {
  local name=$1 corpus=$OUT/corpus/$1 findings=$OUT/findings/$1 seeds
  mkdir -p "$corpus" "$findings"
  read -r -a seeds <<<"$(seeds_of "$name")"
  local existing=()
  for s in "${seeds[@]}"; do [[ -d $s ]] && existing+=("$s"); done
  # The first folder takes what the fuzzer learns; the seed folders are only read.
  "$OUT/tests/fuzz/$name" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${existing[@]}" >"$OUT/logs/$name.log" 2>&1
}

mkdir -p "$OUT/logs"
declare -A pid_of
failed=()
for name in "${FUZZERS[@]}"; do
  while (($(jobs -rp | wc -l) >= JOBS)); do wait -n || true; done
  run_one "$name" &
  pid_of[$name]=$!
done
for name in "${FUZZERS[@]}"; do
  if wait "${pid_of[$name]}"; then status=ok; else
    status="FINDING (see $OUT/logs/$name.log and $OUT/findings/$name)"
    failed+=("$name")
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$OUT/logs/$name.log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]*' "$OUT/logs/$name.log" | tail -1 | grep -o '[0-9]*$' || echo '?')
  printf 'fuzz %-20s %4ss %10s runs  cov %6s  %s\n' "$name" "$SECONDS_EACH" "$runs" "$cov" "$status"
done
((${#failed[@]} == 0)) || { echo "fuzz: findings in ${failed[*]}" >&2; exit 1; }
