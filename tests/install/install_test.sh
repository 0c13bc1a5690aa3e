#!/usr/bin/env bash
# Installs the kernel library from a built tree into a temporary prefix and
# uses it as an outside project would: the example built and run through
# the CMake package and through pkg-config, every public header compiled on
# its own, and no name of the framework or the demonstration program in
# them.
#   install_test.sh <build dir> <source dir>
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
example=$source/examples/kernel_example.cpp
cxx=${CXX:-c++}

cmake --install "$build" --prefix "$prefix" >/dev/null
headers=$prefix/include/quorin/kernel
test -f "$headers/kernel.h"
lib=$(find "$prefix" -name libquorin_kernel.a)
test -n "$lib"

check_output() {  # what the example prints when it ran to its end
  grep -q "^Kernel stopped; every process deleted.$" "$1" || { cat "$1"; echo "FAIL: $2"; exit 1; }
}

echo "-- CMake package"
cmake -S "$source/tests/install/consumer" -B "$work/cmake-build" \
  -DCMAKE_PREFIX_PATH="$prefix" -DQUORIN_EXAMPLE="$example" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/kernel_example" >"$work/cmake.out"
check_output "$work/cmake.out" "example built with find_package"

echo "-- pkg-config"
pcdir=$(dirname "$(find "$prefix" -name quorin-kernel.pc)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs quorin-kernel)
# shellcheck disable=SC2086
"$cxx" -std=c++20 "$example" -o "$work/pc_example" $flags
"$work/pc_example" >"$work/pc.out"
check_output "$work/pc.out" "example built with pkg-config"

echo "-- each header on its own"
for h in $(find "$headers" -name '*.h'); do
  name=kernel/${h#"$headers"/}
  echo "#include \"$name\"" | "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -x c++ - \
    -I"$prefix/include/quorin" || { echo "FAIL: $name does not compile on its own"; exit 1; }
done

echo "-- no framework or program names"
# Their include paths, namespace and the types and process names of the
# framework, the application and the demonstrations.
pattern='tv/|shell/|systable/|demos/|namespace tv|tv::|TView|TEvent|TWindow|TApplication|TProgram|TMultiApp|TDemoApp|Term_|Heap View|System Table|\.\.\.Mouse|\.\.\.Keyboard'
if grep -rnE "$pattern" "$headers"; then
  echo "FAIL: a public header names the framework or the program"
  exit 1
fi
echo "install test passed"
