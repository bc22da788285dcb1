#!/usr/bin/env bash
# Builds the host version against winsim and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host
ctest --preset host "$@"
