#!/usr/bin/env bash
# Builds Mivelo with its tests and runs every test through ctest.
# Extra arguments go to ctest (for example: -L unit, -R Text).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
build="${MIVELO_BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
