// A plugin's own loop, loaded with dlopen by the kernel's tests: it spins
// for the asked time in its own code.
#include <cstdint>
#include <ctime>

extern "C" void PluginSpin(int ms) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const int64_t end = int64_t(start.tv_sec) * 1000000000 + start.tv_nsec + int64_t(ms) * 1000000;
  volatile uint64_t sink = 0;
  for (;;) {
    for (int i = 0; i < 20000; ++i) sink = sink + uint64_t(i);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (int64_t(now.tv_sec) * 1000000000 + now.tv_nsec >= end) return;
  }
}
