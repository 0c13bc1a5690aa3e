#!/usr/bin/env bash
# Builds the program (its own target only: not the tests, benchmarks and
# examples) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target quorin
exec build/quorin "$@"
