#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests, then the threaded tests again
# under ThreadSanitizer, then the web page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh build
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Without a display the window tests would skip themselves; a virtual one lets them run.
if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 600
else
  ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 600
fi

SETUP_TARGET=threaded_tests tools/setup.sh build-tsan -DSWITCHBACK_TSAN=ON -DSWITCHBACK_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -j "$(nproc)" --output-on-failure --timeout 600 -L threads

# The web build, and the page played in headless Chromium.
tools/web.sh test build-web
