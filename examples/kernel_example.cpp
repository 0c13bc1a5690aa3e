// Usage example of the kernel library: three processes of different
// priorities share the processor with the program's main flow (the UI
// context) in the Real mode at 100 Hz, and the main flow prints every half
// second who got how much of it. Ends by itself after a few seconds.
//
//   High   (priority 100) works 30 ms, then sleeps 100 ms: it wins every tick
//          it is awake for.
//   Middle (priority 200) works and never gives up the processor: after its
//          200 ms time limit the kernel punishes it (priority 65535, a sleep
//          as long as the limit, the last place in the table).
//   Low    (priority 300) works and never gives up the processor either: it
//          runs only while nothing above it is runnable.
//   The main flow gets one tick after every five ticks of the processes.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "kernel/kernel.h"

namespace {

using namespace quorin;

constexpr int kFlows = 4;  // High, Middle, Low, and the main flow
constexpr const char* kFlowNames[kFlows] = {"High", "Middle", "Low", "main"};
constexpr int kReports = 6;
constexpr int32_t kReportMs = 500;

// Units of work done by each flow. Written by one flow, read by the main
// flow: atomics, since the compiler must not keep them in registers.
std::atomic<uint64_t> Work[kFlows];

// One unit of work: a short computation in the program's own code.
void WorkUnit(int flow) {
  volatile uint32_t x = 0;
  for (int i = 0; i < 2000; ++i) x = x + uint32_t(i);
  Work[flow].fetch_add(1, std::memory_order_relaxed);
}

void WorkFor(int flow, int32_t ms) {
  const int32_t end = NowMs() + ms;
  while (NowMs() < end) WorkUnit(flow);
}

void HighBody() {
  for (;;) {
    WorkFor(0, 30);
    Sleep(100);
  }
}

void MiddleBody() {
  for (;;) WorkUnit(1);
}

void LowBody() {
  for (;;) WorkUnit(2);
}

void PrintShares(int32_t now, const uint64_t (&done)[kFlows]) {
  uint64_t total = 0;
  for (uint64_t d : done) total += d;
  std::printf("%5.1f s", double(now) / 1000.0);
  for (uint64_t d : done) std::printf("  %6.1f %%", total == 0 ? 0.0 : 100.0 * double(d) / double(total));
  std::printf("\n");
}

void PrintTable() {
  TProcessList* list = nullptr;
  CopySystemTable(list);
  if (list == nullptr) return;
  std::printf("\nSystem table at the end (table order):\n");
  std::printf("  %-8s %8s  %-8s %10s\n", "Name", "Priority", "State", "Stack free");
  const TSwitchLocked locked;  // the processes' fields are read in one piece
  for (int16_t i = 0; i < list->Count(); ++i) {
    const TProcess* p = list->At(i);
    const uint16_t run = p->State & psRunMask;
    std::printf("  %-8s %8u  %-8s %10u\n", p->Name.get(), unsigned(p->Priority),
                run == psActive ? (p->Delay != 0 ? "Suspend" : "Active") : run == psRestart ? "Restart" : "Passive",
                unsigned(StackFree(p)));
  }
  delete list;
}

}  // namespace

int main() {
  std::printf("Quorin kernel example: processes of different priorities sharing the processor\n");
  std::printf("(Real mode, 100 Hz; shares of the work done in each half second)\n\n");

  KernelInit(smReal, 100);
  StartProcess(NewProcess<TProcess>("High", true, 100, 100, 0, BytesToParas(4096), &HighBody, nullptr));
  StartProcess(NewProcess<TProcess>("Middle", true, 200, 200, 0, BytesToParas(4096), &MiddleBody, nullptr));
  StartProcess(NewProcess<TProcess>("Low", true, 300, 500, 0, BytesToParas(4096), &LowBody, nullptr));

  std::printf("  time");
  for (const char* name : kFlowNames) std::printf("  %8s", name);
  std::printf("\n");
  uint64_t before[kFlows] = {};
  for (int report = 1; report <= kReports; ++report) {
    // The main flow works too whenever it has the processor.
    WorkFor(3, report * kReportMs - NowMs());
    uint64_t done[kFlows];
    for (int f = 0; f < kFlows; ++f) {
      const uint64_t now = Work[f].load(std::memory_order_relaxed);
      done[f] = now - before[f];
      before[f] = now;
    }
    PrintShares(NowMs(), done);
  }

  PrintTable();
  std::printf("\nScheduler passes per second: %d\n", int(GetScanRate()));
  KernelDone();
  std::printf("Kernel stopped; every process deleted.\n");
  return 0;
}
