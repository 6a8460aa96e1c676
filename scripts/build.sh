#!/usr/bin/env bash
# Configures and builds Mivelo in ./build (after installing what is missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="${MIVELO_BUILD_DIR:-$root/build}"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MIVELO_BUILD_TYPE:-Release}" >/dev/null
fi
cmake --build "$build" -- -j"$(nproc)" "$@"
