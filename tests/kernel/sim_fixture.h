#pragma once
// A kernel on the simulated machine, started per test and stopped after it.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel.h"
#include "kernel/machine/machine_sim.h"

namespace quorin::test {

// What the process bodies of a test see (bodies take no arguments).
inline TSimMachine* Sim = nullptr;
inline std::string Trace;

class SimKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    Sim = &Machine;
    Trace.clear();
    UseMachine(Machine);
  }
  void TearDown() override {
    Stop();
    Sim = nullptr;
  }
  void Stop() { KernelDone(); }
  void Start(uint8_t mode = smReal, uint16_t hz = 100) { KernelInit(mode, hz); }

  // A started process with a 4 KiB stack and no mailbox, registered.
  static TProcess* Spawn(const char* name, int16_t priority, TProcessBody body, void* param = nullptr,
                         uint16_t timeLimitMs = 500) {
    TProcess* p = NewProcess<TProcess>(name, true, priority, timeLimitMs, 0, BytesToParas(4096), body, param);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(StartProcess(p), krOk);
    return p;
  }

  static std::string TableNames() {
    std::string s;
    for (int16_t i = 0; i < SystemTable->Count(); ++i) {
      if (i > 0) s += ',';
      s += SystemTable->At(i)->Name.get();
    }
    return s;
  }

  TSimMachine Machine;
};

}  // namespace quorin::test
