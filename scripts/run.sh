#!/usr/bin/env bash
# Builds and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/quorin ]; then
  exec build/quorin
fi
# Until the demo program exists, the kernel library's usage example runs.
exec build/examples/kernel_example
