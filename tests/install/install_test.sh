#!/usr/bin/env bash
# Installs the kernel library from a built tree into a temporary prefix and
# uses it as an outside project would: the example built and run through
# the CMake package and through pkg-config, every public header compiled on
# its own, and no name of the framework or the demonstration program in
# them, and none of the kernel's inner state.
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
echo "-- no inner state"
# The kernel's inside lives in headers that are not installed: the
# dispatcher's and the clock's state, the sleep clock and the choosable set,
# the switch, the tick's decision and code map, and the POSIX machine.
inner='NextIndex|MainContext|SliceTicks|SliceCount|ScanCount|ScanTimes|LastTickByte|SwitchMode|DueTickCounted'
inner+='|SecondMs|TicksThisSecond|LastClockSecond|LastClockStamp|ClockResync|StartTimeOfDay|SpeedFigure'
inner+='|SavedTimerHandler|TimerHz|DelayClock|RunSetStale|MessageCount|ChargeTicks|TimerTick|RetryTick'
inner+='|YieldEntry|ChooseNext|PollTick|QuorinSwitch|SwitchStacks|TickSignalClosed|QUORIN_SWITCH_SECTION'
inner+='|MayTickSwitch|TCodeMap|TFrameRule|TPosixMachine|OnTimerSignal|HandlerPathCode'
if grep -rnwE "$inner" "$headers"; then
  echo "FAIL: a public header names the kernel's inner state"
  exit 1
fi
for d in core switch; do
  if [ -e "$headers/$d" ]; then echo "FAIL: kernel/$d is installed"; exit 1; fi
done
# A variable of the kernel is declared only where the inline calls need it
# (kernel/detail/), but for the system table itself.
if grep -rnE '^\s*extern [^"]' "$headers" | grep -v "^$headers/detail/" | grep -v 'TSystemTable\* SystemTable;'; then
  echo "FAIL: a public header outside kernel/detail declares kernel state"
  exit 1
fi
echo "install test passed"
