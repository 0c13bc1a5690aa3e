#pragma once
// A kernel on the simulated machine for the length of one benchmark, in the
// Pseudo mode at 100 Hz: no tick disturbs what is measured.
#include "kernel/kernel.h"
#include "kernel/machine/machine_sim.h"

namespace quorin {

class TBenchKernel {
 public:
  TBenchKernel() {
    UseMachine(Sim_);
    KernelInit(smPseudo, 100);
  }
  ~TBenchKernel() { KernelDone(); }
  TBenchKernel(const TBenchKernel&) = delete;
  TBenchKernel& operator=(const TBenchKernel&) = delete;

 private:
  TSimMachine Sim_;
};

}  // namespace quorin
