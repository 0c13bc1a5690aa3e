#include "app/about_window.h"

#include <cstdlib>
#include <new>

#include "kernel/kernel.h"
#include "shell/app_commands.h"
#include "shell/proc_window.h"
#include "tv/program.h"
#include "tv/static_text.h"

namespace quorin {

uint16_t AboutCount = 0;

namespace {

constexpr int16_t kAboutPriority = 300;
constexpr uint16_t kAboutTimeLimitMs = 50;  // the kernel raises it to its minimum
constexpr uint16_t kAboutStackBytes = 1100;
constexpr int kOriginColumns = 40;
constexpr int kOriginRows = 15;
constexpr uint16_t kClickHz = 35;
constexpr int16_t kStepMs = 20;
constexpr int16_t kBeforeRevealMs = 1000;
constexpr int16_t kBeforeHideMs = 5000;

bool Printable(char c) { return uint8_t(c) >= 32; }

}  // namespace

void TAboutProcess::Lock() {
  Machine().SpeakerOff();
  TProcess::Lock();
}

void TAboutProcess::Stop() {
  Machine().SpeakerOff();
  TProcess::Stop();
}

void TAboutProcess::Delete() {
  Machine().SpeakerOff();
  TProcess::Delete();
}

TAboutWindow::TAboutWindow(tv::TPoint origin, const TProcess& process)
    : TDialog(tv::TRect(origin.X, origin.Y, origin.X + kWidth, origin.Y + kHeight), process.Name.get()),
      ProcName(process.Name.get()) {
  for (size_t i = 0; i < kAboutLength; ++i) Display[i] = Printable(kAboutText[i]) ? '.' : kAboutText[i];
  tv::TRect interior = GetExtent();
  interior.Grow(-1, -1);
  Body = new tv::TStaticText(interior, DisplayText());
  Insert(Body);
}

TAboutWindow::~TAboutWindow() {
  if (!ProcName.empty()) DeleteProcess(ProcName.c_str());
}

void TAboutWindow::HandleEvent(tv::TEvent& event) {
  TDialog::HandleEvent(event);
  // A close handled above has destroyed the window and cleared the event.
  if (!(event.What & tv::evMessage)) return;
  const uint16_t command = event.Message.Command;
  if (command == cmDelete) {
    ClearEvent(event);
    Close();  // the destructor deletes the process
    return;
  }
  // Restart is left to whoever else handles it: the window has no use for it.
  if (command != cmRestart && ApplyAction(ProcName.c_str(), command)) ClearEvent(event);
}

bool TAboutWindow::StepText() {
  TSwitchLocked locked;
  size_t i;
  if (Hiding) {
    do i = size_t(std::rand()) % kAboutLength;
    while (!Shown[i]);
    Shown.reset(i);
    if (Printable(Display[i])) Display[i] = '.';
    Hiding = Shown.any();
  } else {
    do i = size_t(std::rand()) % kAboutLength;
    while (Shown[i]);
    Shown.set(i);
    Display[i] = kAboutText[i];
    Hiding = Shown.all();
  }
  // The text's storage is reused: the same length every time.
  Body->SetText(DisplayText());
  Body->DrawView();
  return Hiding;
}

TAboutWindow* NewAboutWindow(tv::TPoint origin, TProcess* process) {
  if (process == nullptr) return nullptr;
  auto* window = new (std::nothrow) TAboutWindow(origin, *process);
  if (window == nullptr) {
    delete process;
    return nullptr;
  }
  process->Param = static_cast<tv::TView*>(window);
  if (StartProcess(process) != krOk) delete process;
  return window;
}

void OpenAbout() {
  const tv::TPoint origin{short(1 + std::rand() % kOriginColumns), short(1 + std::rand() % kOriginRows)};
  ++AboutCount;
  const std::string name = "About # " + std::to_string(AboutCount);
  TSwitchLocked locked;
  TProcess* process = NewProcess<TAboutProcess>(name.c_str(), true, kAboutPriority, kAboutTimeLimitMs,
                                                uint16_t(0), BytesToParas(kAboutStackBytes), &AboutProc, nullptr);
  TAboutWindow* window = NewAboutWindow(origin, process);
  if (tv::TProgram::Application != nullptr) tv::TProgram::Application->InsertWindow(window);
  else delete window;
}

void AboutProc() {
  TMachine& machine = Machine();
  // A restart may have caught the process in the middle of a click.
  machine.SpeakerOff();
  WaitForWindow();
  auto* window = dynamic_cast<TAboutWindow*>(ParamView(GetParam()));
  if (window == nullptr) DeleteProcess("");
  bool target = true;  // the value of Hiding that ends the phase
  bool click = false;  // alternates from step to step across phases
  for (;;) {
    Sleep(target ? kBeforeRevealMs : kBeforeHideMs);
    bool hiding;
    do {
      if (click) machine.SpeakerOn(kClickHz);
      click = !click;
      Sleep(kStepMs);
      hiding = window->StepText();
      machine.SpeakerOff();
    } while (hiding != target);
    target = !target;
  }
}

}  // namespace quorin
