#!/usr/bin/env bash
# Builds the installer for the host and runs it on the default simulated machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target qmdrvinst >/dev/null
exe=build/host/app/qmdrvinst
run() {
  echo "\$ qmdrvinst $*"
  "$exe" "$@" || true
  echo
}
run
run /drv:install extra
run /DRV:INSTALL
