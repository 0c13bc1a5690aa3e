#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests (CTest), then the
# kernel, framework and application tests again under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -DQUORIN_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build-asan -DQUORIN_WERROR=ON -DQUORIN_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -L 'kernel|tv|app'

# One minute of the random heavy user on the sanitizer build, ending with
# Alt-X (scripts/soak.sh 30 --mode force --hz 1000 for a long one).
python3 scripts/soak.py 1 build-asan/quorin
