#!/usr/bin/env bash
# Builds the whole tree (programs, tests, benchmarks) a second time with
# Debian's clang, warnings as errors, in ./build-clang: the code must build
# with both of Debian 12's compilers, and GCC takes some things that clang
# refuses. Nothing is run. Extra arguments go to the build tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="${MIVELO_CLANG_BUILD_DIR:-$root/build-clang}"
if [[ ! -f "$build/build.ninja" ]]; then
  CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MIVELO_BUILD_TYPE:-Release}" \
    -DMIVELO_WARNINGS_AS_ERRORS=ON >/dev/null
fi
cmake --build "$build" -- -j"$(nproc)" "$@"
