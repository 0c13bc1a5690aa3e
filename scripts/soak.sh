#!/usr/bin/env bash
# A soak of the program under a seeded random heavy user (scripts/soak.py):
#   scripts/soak.sh [minutes] [quorin options]
# Builds the sanitizer build (build-asan) first. SOAK_SEED fixes the seed.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-1}
[ $# -gt 0 ] && shift
scripts/deps.sh
cmake -S . -B build-asan -DQUORIN_WERROR=ON -DQUORIN_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)" --target quorin
exec python3 scripts/soak.py "$minutes" build-asan/quorin "$@"
