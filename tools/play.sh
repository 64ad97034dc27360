#!/usr/bin/env bash
# Builds the game if needed and starts it; arguments go to switchback (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh build
exec build/switchback "$@"
