#!/usr/bin/env bash
# Builds Mivelo and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" mivelo
build="${MIVELO_BUILD_DIR:-$root/build}"
# Qt WebEngine refuses to start its sandbox as root.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$build/Mivelo/mivelo" "$@"
