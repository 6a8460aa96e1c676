#!/usr/bin/env bash
# Builds Mivelo and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The program with the others it ships (the share program, the browser
# extension's host), not the tests. What the build says goes to the error
# stream: the standard output is the program's alone (its help, the answer
# of a verb).
"$root/scripts/build.sh" mivelo-programs >&2
build="${MIVELO_BUILD_DIR:-$root/build}"
# Qt WebEngine refuses to start its sandbox as root.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$build/Mivelo/mivelo" "$@"
