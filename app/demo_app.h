#pragma once
// TDemoApp: the demonstration program's application object. It builds the
// menu bar, lays the four indicators over the menu bar and the status line,
// runs the "Heap View" process that keeps the memory indicator fresh, opens
// the System Table window at start and answers its menus' commands.
//
// Commands that start demonstrations go through one table (demo_app.cpp)
// of start routines; a demonstration plugs in by filling its row.
#include <cstdint>
#include <typeindex>
#include <vector>

#include "app/clock_view.h"
#include "app/command_line.h"
#include "app/demo_commands.h"
#include "app/heap_view.h"
#include "shell/multi_app.h"
#include "app/rate_view.h"

namespace quorin {

class TDemoApp : public TMultiApp {
 public:
  TDemoApp() = default;
  // Starts the kernel with the given mode and rate instead of the usual
  // Real mode at 100 Hz.
  explicit TDemoApp(TKernelChoice kernel) : Kernel(kernel) {}

  // TMultiApp's steps, then the clock, mode, scan and heap indicators, the
  // "Heap View" process and OpenSystemTable.
  bool Init() override;
  // Lets "Heap View" forget its view before the views go.
  ~TDemoApp() override;

  tv::TMenuBar* InitMenuBar(tv::TRect r) override;
  void HandleEvent(tv::TEvent& event) override;
  // TMultiApp's idle step, then the mode and scan figures and the clock.
  void Idle() override;
  // Follows a new screen size, then FitIndicators.
  void ChangeBounds(const tv::TRect& bounds) override;
  // Shows each indicator of the status line that lies wholly to the right
  // of the status line's items and hides the others: on a narrow screen the
  // indicators give way, the items ("Alt-X Exit") stay readable.
  void FitIndicators();
  // The mode and rate of Kernel: by default the Real mode at 100 Hz.
  bool SetupKernel() override;

  // Opens the System Table window, or brings the open one to the front.
  void OpenSystemTable();
  // Opens the Load window, or brings the open one to the front.
  void OpenLoad();
  // Closes, with switching locked, every desktop window whose exact type is
  // one of CloseAllTypes (descendants stay open).
  void CloseAll();

  TKernelChoice Kernel;
  // Exact types of the process-bound windows that "Close all" closes.
  std::vector<std::type_index> CloseAllTypes;

  TRateView* ModeView = nullptr;
  TRateView* ScanView = nullptr;
  THeapView* HeapView = nullptr;
  TClockView* ClockView = nullptr;
};

// The label of the mode indicator for a switching mode.
const char* ModeLabel(uint16_t mode);

// Where the System Table window goes on an application of extent e.
tv::TRect SystemTableBounds(const tv::TRect& e);

// Body of "Heap View": redraws its view (its parameter) every 250 to 499 ms.
[[noreturn]] void HeapViewProc();

}  // namespace quorin
