#!/usr/bin/env bash
# Installs what building and testing need when it is missing (Debian).
set -euo pipefail
need=()
command -v cmake >/dev/null      || need+=(cmake)
command -v g++ >/dev/null        || need+=(g++)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v tmux >/dev/null       || need+=(tmux)
command -v python3 >/dev/null    || need+=(python3)  # the soak
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/ncurses.h ] || need+=(libncurses-dev)
[ -f /usr/include/gtest/gtest.h ]         || need+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/zlib.h ]                || need+=(zlib1g-dev)  # a kernel test's foreign hog
# The context-switch reference of the benchmarks only (bench/); the kernel
# never uses it.
if [ "${QUORIN_BENCH_DEPS:-0}" = 1 ]; then
  [ -f /usr/include/boost/context/detail/fcontext.hpp ] || need+=(libboost-context-dev)
fi
# The cross build of the kernel for AArch64 and the emulator that runs its
# tests (scripts/cross_test.sh), with GoogleTest's source to build for it.
if [ "${QUORIN_CROSS_DEPS:-0}" = 1 ]; then
  command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
  command -v qemu-aarch64 >/dev/null        || need+=(qemu-user)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
