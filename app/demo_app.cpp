#include "app/demo_app.h"

#include <cstdlib>
#include <typeinfo>

#include "demos/copy_progress_dialog.h"
#include "demos/mail_processes.h"
#include "demos/maker.h"
#include "demos/stream_copy.h"
#include "demos/term_processes.h"
#include "demos/text_copy.h"
#include "kernel/kernel.h"
#include "app/about_window.h"
#include "app/demo_menu.h"
#include "app/load_window.h"
#include "shell/proc_window.h"
#include "systable/system_table_window.h"
#include "tv/desktop.h"
#include "tv/menu_view.h"
#include "tv/status_line.h"
#include "tv/window.h"

namespace quorin {

namespace {

constexpr char kHeapViewName[] = "Heap View";
constexpr int16_t kHeapViewPriority = 110;
constexpr uint16_t kHeapViewStackBytes = 2000;
constexpr int kClockWidth = 9;
constexpr int kRateWidth = 19;
constexpr int kHeapWidth = 27;

// The start routines of the demonstrations, by command. A row whose routine
// is still empty belongs to a demonstration that does not exist yet: its
// command is cleared without effect.
struct TStartRoute {
  uint16_t Command;
  void (*Start)();
};
constexpr TStartRoute kStartRoutes[] = {
    {cmTerm200, &StartTerm200},
    {cmTermRandom, &StartTermRandom},
    {cmTermBad, &StartTermBad},
    {cmSender, &StartSender},
    {cmReceiver, &StartReceiver},
    {cmRotate, &StartRotate},
    {cmTextCopy, &StartTextCopy},
    {cmStreamCopy, &StartStreamCopy},
    {cmAbout, &OpenAbout},
    {cmMaker, &StartMaker},
};

}  // namespace

const char* ModeLabel(uint16_t mode) {
  switch (mode) {
    case smReal: return " Real:";
    case smForce: return " Force:";
    default: return " Pseudo:";
  }
}

tv::TRect SystemTableBounds(const tv::TRect& e) {
  const int bottom = e.B.Y - 2;
  return tv::TRect(e.B.X - 70, bottom / 2 - 3, e.B.X, bottom);
}

bool TDemoApp::Init() {
  if (!TMultiApp::Init()) return false;
  CloseAllTypes = {typeid(TProcWindow), typeid(TTermWindow), typeid(TAboutWindow), typeid(TCopyProgressDialog)};
  const tv::TRect e = GetExtent();
  ClockView = new TClockView(tv::TRect(e.B.X - kClockWidth, e.A.Y, e.B.X, e.A.Y + 1));
  ClockView->GrowMode = tv::gfGrowLoX | tv::gfGrowHiX;
  Insert(ClockView);
  tv::TRect r(e.B.X - kRateWidth, e.B.Y - 1, e.B.X, e.B.Y);
  ModeView = new TRateView(r, ModeLabel(GetSwitchMode()));
  r.Move(-kRateWidth, 0);
  ScanView = new TRateView(r, " Scan: ");
  HeapView = new THeapView(tv::TRect(r.A.X - kHeapWidth, r.A.Y, r.A.X, r.B.Y));
  for (tv::TView* v : {static_cast<tv::TView*>(ModeView), static_cast<tv::TView*>(ScanView),
                       static_cast<tv::TView*>(HeapView)}) {
    v->GrowMode = tv::gfGrowAll;
    Insert(v);
  }
  FitIndicators();
  TProcess* heap = NewProcess<TProcess>(kHeapViewName, true, kHeapViewPriority, 0, 0,
                                        BytesToParas(kHeapViewStackBytes), &HeapViewProc, HeapView);
  if (heap != nullptr && StartProcess(heap) != krOk) delete heap;
  OpenSystemTable();
  return true;
}

TDemoApp::~TDemoApp() {
  // Stopping the kernel yields to the processes once more; by then the
  // heap indicator no longer exists.
  TSwitchLocked locked;
  TProcess* heap = FindProcess(kHeapViewName);
  if (heap != nullptr && heap->Entry == &HeapViewProc) heap->Param = nullptr;
}

bool TDemoApp::SetupKernel() {
  KernelMode = Kernel.Mode;
  TickRate = Kernel.Hz;
  return true;
}

tv::TMenuBar* TDemoApp::InitMenuBar(tv::TRect r) {
  r.B.Y = short(r.A.Y + 1);
  return new tv::TMenuBar(r, DemoMenu());
}

void TDemoApp::HandleEvent(tv::TEvent& event) {
  TMultiApp::HandleEvent(event);
  if (event.What != tv::evCommand) return;
  const uint16_t command = event.Message.Command;
  if (command == cmSystemTable) {
    OpenSystemTable();
  } else if (command == cmLoad) {
    OpenLoad();
  } else if (command == tv::cmCloseAll) {
    CloseAll();
  } else {
    for (const TStartRoute& route : kStartRoutes)
      if (route.Command == command && route.Start != nullptr) route.Start();
  }
  // Every command that reaches this point ends here, known or not.
  ClearEvent(event);
}

void TDemoApp::Idle() {
  TMultiApp::Idle();
  if (Direct || ModeView == nullptr) return;
  ModeView->SetValue(GetTimerHz());
  ScanView->SetValue(GetScanRate());
  ClockView->Update();
}

void TDemoApp::ChangeBounds(const tv::TRect& bounds) {
  TMultiApp::ChangeBounds(bounds);
  FitIndicators();
}

void TDemoApp::FitIndicators() {
  if (ModeView == nullptr) return;
  const int items = StatusLine != nullptr ? StatusLine->ItemsWidth() : 0;
  for (tv::TView* v : {static_cast<tv::TView*>(ModeView), static_cast<tv::TView*>(ScanView),
                       static_cast<tv::TView*>(HeapView)}) {
    if (v->Origin.X >= items)
      v->Show();
    else
      v->Hide();
  }
}

void TDemoApp::OpenSystemTable() {
  TSwitchLocked locked;
  if (SystemTableWindow != nullptr) {
    SystemTableWindow->Select();
    return;
  }
  InsertWindow(NewSystemTableWindow(SystemTableBounds(GetExtent())));
}

void TDemoApp::OpenLoad() {
  TSwitchLocked locked;
  if (LoadWindow != nullptr) {
    LoadWindow->Select();
    return;
  }
  if (Desktop == nullptr) return;
  InsertWindow(NewLoadWindow(LoadWindowBounds(Desktop->GetExtent())));
}

void TDemoApp::CloseAll() {
  if (Desktop == nullptr) return;
  TSwitchLocked locked;
  std::vector<tv::TWindow*> closing;
  for (int i = 0; i < Desktop->Count(); ++i) {
    auto* w = dynamic_cast<tv::TWindow*>(Desktop->At(i));
    if (w == nullptr) continue;
    for (const std::type_index& type : CloseAllTypes)
      if (std::type_index(typeid(*w)) == type) closing.push_back(w);
  }
  for (tv::TWindow* w : closing) w->Close();
}

void HeapViewProc() {
  Sleep(333);
  for (;;) {
    {
      // Read at every turn and under the lock: the application clears it
      // before its views go, and a tick between reading it and locking could
      // otherwise let the views go in between.
      TSwitchLocked locked;
      if (auto* view = static_cast<THeapView*>(GetParam())) view->DrawView();
    }
    Sleep(int16_t(250 + std::rand() % 250));
  }
}

}  // namespace quorin
