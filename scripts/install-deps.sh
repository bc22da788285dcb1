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
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
