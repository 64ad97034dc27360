#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests, the whole suite again under
# AddressSanitizer and UBSan, the threaded tests and a game run under ThreadSanitizer, (when clang is there) a
# short run of every fuzzer, and the web page played in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
tools/setup.sh build
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# suite DIR [ctest arguments...]: the tests of a build folder. Without a display the window tests would skip
# themselves; a virtual one lets them run. SUITE_ENV holds variables for the tests only (not for the server).
SUITE_ENV=()
suite() {
  local dir=$1
  shift
  local run=(env "${SUITE_ENV[@]}" ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 600 "$@")
  if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
  else
    "${run[@]}"
  fi
}
suite build

# AddressSanitizer and UBSan. What is not ours is handled by named files: sanitizers/asan.preload (libraries
# kept loaded for the whole run) and sanitizers/lsan.supp (leaks inside other libraries).
tools/setup.sh build-asan -DSWITCHBACK_ASAN=ON -DSWITCHBACK_BENCH=OFF
preload=
while read -r lib; do
  [[ -z $lib || $lib == \#* ]] && continue
  if [[ -e $lib ]]; then preload+=${preload:+:}$lib; else echo "test: $lib is not installed; not preloaded" >&2; fi
done <sanitizers/asan.preload
SUITE_ENV=(
  "LD_PRELOAD=$preload"
  # The preloaded libraries come before the sanitizer's runtime; that is the point of them.
  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:check_initialization_order=1:strict_string_checks=1"
  "LSAN_OPTIONS=suppressions=$ROOT/sanitizers/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
)
suite build-asan
SUITE_ENV=()

# ThreadSanitizer: the threaded tests, then a rendered headless game run in which only Mesa's own races are
# suppressed (sanitizers/tsan.supp).
SETUP_TARGET=threaded_tests tools/setup.sh build-tsan -DSWITCHBACK_TSAN=ON -DSWITCHBACK_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -j "$(nproc)" --output-on-failure --timeout 600 -L threads
cmake --build build-tsan -j "$(nproc)" --target switchback sound_assets
tsan_data=$(mktemp -d)
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/sanitizers/tsan.supp" \
  build-tsan/switchback --headless --autoplay --autoplay-lose-after 8 --seconds 40 --seed 7 --mute --offline \
  --data-dir "$tsan_data" --report "$tsan_data/report.json" >"$tsan_data/out.txt" 2>&1 ||
  { cat "$tsan_data/out.txt" >&2; echo "test: the game run under ThreadSanitizer failed" >&2; exit 1; }
rm -rf "$tsan_data"

# The fuzzers, 30 seconds each (FUZZ_SECONDS), as many at once as there are cores.
if command -v clang++ >/dev/null; then
  tools/fuzz.sh "${FUZZ_SECONDS:-30}"
else
  echo "test: clang is not installed; the fuzzers do not run" >&2
fi

# The web build, and the page played in headless Chromium.
tools/web.sh test build-web
