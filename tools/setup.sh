#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds the project.
#   tools/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # tool chain
  cmake ninja-build g++ pkg-config
  # fuzzers (libFuzzer) and the seed of the preferences fuzzer
  clang libclang-rt-14-dev sqlite3
  # engine libraries
  libsdl2-dev libx11-dev libgl-dev libegl-dev libepoxy-dev libegl-mesa0 libgl1-mesa-dri libbullet-dev libstb-dev
  fonts-dejavu-core libsqlite3-dev libcurl4-openssl-dev libasio-dev libssl-dev libtweeny-dev libplist-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev rapidjson-dev xvfb xauth xdotool imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "setup: these packages are missing; install them first with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

BUILD_DIR=${1:-build}
shift || true
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# SETUP_TARGET builds one target instead of everything.
cmake --build "$BUILD_DIR" -j "$(nproc)" ${SETUP_TARGET:+--target "$SETUP_TARGET"}
