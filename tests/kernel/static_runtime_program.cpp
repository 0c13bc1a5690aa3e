// A program that links the C++ runtime and the unwinder into itself: the
// kernel must refuse to start in it (the test runs it as a child).
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

int main() {
  quorin::UseMachine(quorin::PosixMachine());
  quorin::KernelInit(quorin::smForce, 1000);
  quorin::KernelDone();
  return 0;
}
