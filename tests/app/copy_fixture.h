#pragma once
// The demo application on the simulated machine with what the file service
// and the copy processes need in tests: prompts answered from a list of
// answers while they are open, message boxes recorded and closed with OK,
// file requests that a test may look at, hold back or act on before they
// are served, and processes that run a test's script.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/procwin_fixture.h"
#include "tests/tv/scratch_dir.h"
#include "tv/file_dialog.h"
#include "tv/static_text.h"

namespace quorin::test {

class TCopyTestApp : public TDemoApp {
 public:
  void Idle() override {
    TDemoApp::Idle();
    if (WhenIdle) WhenIdle();
  }
  void HandleFileRequest(tv::TEvent& event) override {
    ++FileRequests;
    if (BeforeFileRequest && !BeforeFileRequest(event)) {
      ClearEvent(event);
      return;
    }
    TDemoApp::HandleFileRequest(event);
  }
  std::function<void()> WhenIdle;
  // Returns false to keep the event from the file service.
  std::function<bool(tv::TEvent&)> BeforeFileRequest;
  int FileRequests = 0;
};

class CopyTest : public ProcWindowTest {
 protected:
  void SetUp() override {
    ProcWindowTest::SetUp();
    ASSERT_NE(Build<TCopyTestApp>(), nullptr);
    CopyApp()->WhenIdle = [this] { AnswerPrompts(); };
  }
  TCopyTestApp* CopyApp() const { return static_cast<TCopyTestApp*>(App.get()); }

  // While a file dialog is open, the next answer is typed and Enter
  // pressed ("\x1b": Esc); a message box is recorded and closed with OK.
  void AnswerPrompts() {
    if (Screen.InputPending()) return;
    tv::TView* top = App->TopView();
    if (dynamic_cast<tv::TFileDialog*>(top) != nullptr) {
      if (Answers.empty() && HoldPrompts) return;
      if (Answers.empty()) {
        // A prompt nobody answers would keep the test inside its dialog.
        ADD_FAILURE() << "a prompt the test has no answer for";
        Answers.push_back("\x1b");
      }
      const std::string answer = Answers.front();
      Answers.pop_front();
      ++Prompts;
      if (answer == "\x1b") {
        Screen.PushKey(tv::kbEsc);
        return;
      }
      Screen.PushText(answer);
      Screen.PushKey(tv::kbEnter);
    } else if (auto* box = dynamic_cast<tv::TDialog*>(top)) {
      for (int i = 0; i < box->Count(); ++i)
        if (auto* text = dynamic_cast<tv::TStaticText*>(box->At(i))) Boxes.push_back(box->Title + ": " + text->Text);
      Screen.PushKey(tv::kbEnter);
    }
  }
  // Turns of the event loop until done(), at most limitMs / 10 of them. A
  // turn that serves a request does not halt, and so lets no time pass on
  // this machine: every fourth turn ticks, so that sleepers wake while a
  // copy keeps the service busy.
  bool RunUntil(const std::function<bool()>& done, int limitMs = 20000) {
    for (int i = 0; i < limitMs / 10; ++i) {
      if (done()) return true;
      Pump(1);
      if (i % 4 == 3) Sim.Tick();
    }
    return done();
  }
  // The message box text of a copy's failure: the name above the text.
  // With the system's reason for a failed open, read or write below.
  static std::string FailureBox(const std::string& name, const std::string& text, const std::string& reason = "") {
    return "Error: \x03" + name + "\r\x03" + text + (reason.empty() ? "" : "\r\x03" + reason);
  }
  static bool Registered(const std::string& name) {
    TSwitchLocked locked;
    return FindProcess(name.c_str()) != nullptr;
  }

  std::deque<std::string> Answers;
  std::vector<std::string> Boxes;
  int Prompts = 0;
  // Leave a prompt open while there is no answer for it.
  bool HoldPrompts = false;
  tv_test::ScratchDir Dir;
};

// A process that runs a script once and then sleeps; its results go into
// the test's variables. The script (its Param) must outlive the process.
// Mailbox of 8, like the copies.
[[noreturn]] inline void RunScriptBody() {
  (*static_cast<std::function<void()>*>(GetParam()))();
  for (;;) Sleep(-1);
}
template <class P = TProcess>
P* StartScript(const char* name, std::function<void()>* script, uint16_t boxSize = 8) {
  TSwitchLocked locked;
  P* p = NewProcess<P>(name, true, int16_t(210), uint16_t(500), boxSize, BytesToParas(16000), &RunScriptBody,
                       static_cast<void*>(script));
  if (p != nullptr && StartProcess(p) != krOk) {
    delete p;
    return nullptr;
  }
  return p;
}

}  // namespace quorin::test
