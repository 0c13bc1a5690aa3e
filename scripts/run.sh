#!/usr/bin/env bash
# Builds and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
exec build/quorin "$@"
