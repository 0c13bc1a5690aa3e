#include "demos/maker.h"

#include <cstdlib>

#include "demos/line_text.h"
#include "demos/processor_delay.h"
#include "kernel/kernel.h"

namespace quorin {

namespace {

constexpr int16_t kMakerPriority = 150;
constexpr int16_t kTempPriority = 200;
constexpr uint16_t kTimeLimitMs = 32767;  // the kernel cuts it to its maximum
constexpr uint16_t kMakerStackBytes = 3000;
constexpr uint16_t kTempStackBytes = 600;
constexpr int16_t kBurstStepMs = 20;
constexpr int16_t kRestMs = 20000;
constexpr int kTempCycles = 5;
constexpr int16_t kBusyMs = 10;

// Makes and starts one process; a refused one is discarded. With switching
// locked, so that the object is never left half-owned by a flow deleted in
// between.
void StartOrDiscard(const char* name, int16_t priority, uint16_t stackBytes, TProcessBody body) {
  TSwitchLocked locked;
  TProcess* p = NewProcess<TProcess>(name, true, priority, kTimeLimitMs, uint16_t(0), BytesToParas(stackBytes),
                                     body, nullptr);
  if (p != nullptr && StartProcess(p) != krOk) delete p;
}

}  // namespace

void StartMaker() { StartOrDiscard(kMakerName, kMakerPriority, kMakerStackBytes, &MakerProc); }

void MakerProc() {
  for (;;) {
    for (int i = 1; i <= kBurstLength; ++i) {
      TLine name;
      name << kTempPrefix << TNumberText(unsigned(i)).Text;
      StartOrDiscard(name.CStr(), kTempPriority, kTempStackBytes, &TempProc);
      Sleep(kBurstStepMs);
    }
    Sleep(kRestMs);
  }
}

void TempProc() {
  for (int cycle = 0; cycle < kTempCycles; ++cycle) {
    Sleep(int16_t(1000 * (1 + std::rand() % 5)));
    ProcessorDelay(kBusyMs);
  }
  DeleteProcess("");
  for (;;) Sleep(-1);  // not reached: a process deleting itself does not come back
}

}  // namespace quorin
