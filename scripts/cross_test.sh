#!/usr/bin/env bash
# Cross-builds the kernel for AArch64 with its simulated-machine tests and
# the POSIX smoke test (the kernel-only build, QUORIN_KERNEL_ONLY) and runs
# them under qemu-aarch64, which CTest calls as the toolchain file's
# emulator. GoogleTest is built for the target from Debian's source package
# (/usr/src/googletest) once per build folder.
#   scripts/cross_test.sh [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
QUORIN_CROSS_DEPS=1 scripts/deps.sh
toolchain=$PWD/cmake/aarch64-linux-gnu.cmake
dir=build-aarch64
gtest=$PWD/$dir/googletest
if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_GMOCK=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
  cmake --build "$gtest/build" -j "$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$gtest/install" \
  -DQUORIN_KERNEL_ONLY=ON -DQUORIN_BENCH=OFF -DQUORIN_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
