#!/usr/bin/env bash
# Builds the installer for the host and shows its job on a fresh default
# simulated machine (x64, Windows 7, an administrator): install, reboot,
# install again, and what is left on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target qmdrvinst winsim-cli >/dev/null
exe=build/host/app/qmdrvinst
winsim=build/host/winsim/winsim
machine="$(mktemp -d)/machine"
trap 'rm -rf "$(dirname "$machine")"' EXIT
"$winsim" new "$machine"
run() {
  echo "\$ qmdrvinst $*"
  WINSIM_MACHINE="$machine" "$exe" "$@" || true
  echo
}
echo
echo "# First install: files, services and this holder's reference are written;"
echo "# the boot-start synchronization driver needs a restart (-100)."
run /drv:install
echo "\$ winsim reboot"
"$winsim" reboot "$machine"
echo
echo "# After the restart both drivers run; a second install finds everything current (0)."
run /drv:install
echo "# What is left on the machine:"
for service in tg5ohrxe tv8ohrxe tc4ohrxe; do
  "$winsim" sc query "$machine" "$service" | grep -E 'SERVICE_NAME|STATE' | sed 's/^ */  /'
done
echo
"$winsim" dir "$machine" 'C:\Windows\system32\drivers' | grep -E '\.sys' || true
"$winsim" dir "$machine" 'C:\Windows\system32' | grep -E 'tc4ohrxe' || true
echo
echo "# This holder's lifetime record on each driver:"
for driver in tg5ohrxe tv8ohrxe; do
  "$winsim" reg query "$machine" "HKLM\\System\\CurrentControlSet\\Services\\$driver\\LifeTime" /s | grep -v '^$'
done
