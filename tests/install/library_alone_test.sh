#!/usr/bin/env bash
# The kernel library configured and built from the sources alone, in a clean
# directory, with GoogleTest and Google Benchmark out of reach (CMake is told
# to find neither): as the top-level project with tests, benchmarks and
# examples turned off, and as another project's subdirectory, where they are
# off by default; the example built against it there must run to its end.
#   library_alone_test.sh <source dir>
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
no_test_packages=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

echo "-- top level, tests, benchmarks and examples off"
cmake -S "$source" -B "$work/top" "${no_test_packages[@]}" \
  -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF -DQUORIN_EXAMPLES=OFF >"$work/top.log" 2>&1 ||
  { cat "$work/top.log"; echo "FAIL: the top level does not configure without the test packages"; exit 1; }
if cmake --build "$work/top" --target help | grep -E '_test$|_bench$|kernel_example'; then
  echo "FAIL: a test or an example is part of the build"; exit 1
fi

echo "-- a subdirectory of another project"
cmake -S "$source/tests/install/subproject" -B "$work/sub" "${no_test_packages[@]}" \
  -DQUORIN_SOURCE="$source" -DQUORIN_EXAMPLE="$source/examples/kernel_example.cpp" >"$work/sub.log" 2>&1 ||
  { cat "$work/sub.log"; echo "FAIL: the subdirectory does not configure without the test packages"; exit 1; }
cmake --build "$work/sub" --target kernel_example -j "${QUORIN_TEST_JOBS:-4}" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; echo "FAIL: the library does not build"; exit 1; }
"$work/sub/kernel_example" >"$work/sub.out"
grep -q "^Kernel stopped; every process deleted.$" "$work/sub.out" ||
  { cat "$work/sub.out"; echo "FAIL: the example did not run to its end"; exit 1; }
echo "library alone test passed"
