#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (listed in
# .ci/install-packages), asking apt only for what is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
missing=()
while read -r package; do
  [ -z "$package" ] && continue
  case "$package" in \#*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done < "$root/.ci/install-packages"
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # wine32 is an i386 package: its architecture must be known to dpkg first.
  if printf '%s\n' "${missing[@]}" | grep -qx wine32 && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  # Wine's recommended packages (fonts, media, desktop integration) are of no
  # use to programs that run without a display, and take minutes to install.
  plain=() lean=()
  for package in "${missing[@]}"; do
    case "$package" in wine*) lean+=("$package") ;; *) plain+=("$package") ;; esac
  done
  if [ "${#plain[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${plain[@]}" >/dev/null
  fi
  if [ "${#lean[@]}" -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${lean[@]}" >/dev/null
  fi
fi
