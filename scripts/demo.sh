#!/usr/bin/env bash
# Builds the installer for the host and runs it on the default simulated
# machine (x64, Windows 7, an administrator).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target qmdrvinst >/dev/null
exe=build/host/app/qmdrvinst
run() {
  local shown=""
  for argument in "$@"; do shown+=" \"$argument\""; done
  echo "\$ qmdrvinst$shown"
  "$exe" "$@" || true
  echo
}
echo "# Bad usage: no command word, an empty one, an extra argument, a trailing blank."
run
run ""
run /drv:install extra
run "/drv:install "
echo "# A command word in any letter case reaches its command. The component set"
echo "# is still empty in this build, so the install ends in its unexpected-failure code."
run /DRV:INSTALL
