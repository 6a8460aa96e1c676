#!/usr/bin/env bash
# Configures and builds Mivelo in ./build (after installing what is missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="${MIVELO_BUILD_DIR:-$root/build}"
# MIVELO_WARNINGS_AS_ERRORS=ON makes a warning in Mivelo's code fail the
# build (.ci/run sets it); without it warnings are only shown. A build folder
# configured the other way is configured again.
werror=${MIVELO_WARNINGS_AS_ERRORS:-OFF}
cached=$(sed -n 's/^MIVELO_WARNINGS_AS_ERRORS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MIVELO_BUILD_TYPE:-Release}" \
    -DMIVELO_WARNINGS_AS_ERRORS="$werror" >/dev/null
elif [[ $cached != "$werror" ]]; then
  cmake -S "$root" -B "$build" -DMIVELO_WARNINGS_AS_ERRORS="$werror" >/dev/null
fi
cmake --build "$build" -- -j"$(nproc)" "$@"
