// Usage example of the kernel library: processes of different priorities
// sharing the processor. Replaced by the real example once the kernel runs.
#include <cstdio>

#include "kernel/version.h"

int main() {
  std::printf("Quorin kernel %s\n", quorin::KernelVersion());
  return 0;
}
