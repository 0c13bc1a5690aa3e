/*
 * Runs a small message traffic: senders post timed texts to one named receiver, and a windowless
 * process rotates priorities. Sender and receiver bodies first call BeginTerm for their window,
 * then loop: sleep, handle one message under the lock, and print the outcome after the lock is
 * released. Failures are printed as text and the loop goes on.
 */
#include "demos/mail_processes.h"

#include <cstdlib>
#include <string>

#include "demos/line_text.h"
#include "demos/term_processes.h"
#include "demos/time_text.h"
#include "kernel/kernel.h"
#include "shell/proc_window.h"

namespace quorin {

uint16_t SenderCount = 0;

namespace {

constexpr int16_t kSenderPriority = 300;
constexpr int16_t kReceiverPriority = 150;
constexpr int16_t kRotatePriority = 110;
constexpr uint16_t kTimeLimitMs = 32767;  // the kernel cuts it to its maximum
constexpr uint16_t kReceiverBoxSize = 8;
constexpr uint16_t kTermStackBytes = 2100;
constexpr uint16_t kRotateStackBytes = 1000;
constexpr int kRandomColumns = 40;
constexpr int16_t kSendTimeoutMs = 1000;
constexpr int16_t kReceiveTimeoutMs = 1000;
constexpr uint16_t kRotateLow = 200;
constexpr uint16_t kRotateHigh = 300;

}  // namespace

TLine SenderText(const char* name, uint32_t ms) {
  TLine line;
  line << name << " " << Time(ms, 8).Text;
  return line;
}

void StartSender() {
  ++SenderCount;
  const std::string name = kSenderPrefix + std::to_string(SenderCount);
  OpenTermProcess(name.c_str(), kSenderPriority, 0, BytesToParas(kTermStackBytes), kRandomColumns, &SenderProc);
}

void StartReceiver() {
  // Lookup and opening share one lock, so no second receiver can appear between them.
  TSwitchLocked locked;
  if (FindProcess(kReceiverName) != nullptr) return;
  OpenTermProcess(kReceiverName, kReceiverPriority, kReceiverBoxSize, BytesToParas(kTermStackBytes), kRandomColumns,
                  &ReceiverProc);
}

void StartRotate() {
  TSwitchLocked locked;
  if (FindProcess(kRotateName) != nullptr) return;
  TProcess* p = NewProcess<TProcess>(kRotateName, true, kRotatePriority, kTimeLimitMs, uint16_t(0),
                                     BytesToParas(kRotateStackBytes), &RotateProc, nullptr);
  // A process that was refused its start still belongs to the launcher, which must delete it.
  if (p != nullptr && StartProcess(p) != krOk) delete p;
}

void SenderProc() {
  const TTermStart self = BeginTerm();
  for (;;) {
    // Between 500 and 1499 ms, drawn anew for each message.
    Sleep(int16_t(500 + std::rand() % 1000));
    TLine line;
    {
      TSwitchLocked locked;
      line = SenderText(self.Name, uint32_t(NowMs()));
      TMessage* message = NewTextMessage(line.CStr());
      const KernelResult result = SendMessage(kReceiverName, kSendTimeoutMs, message);
      if (result != krOk) {
        ReleaseMessage(message);
        // Emptied first because the operator appends; otherwise the error text would follow the
        // unsent message.
        line = TLine();
        line << ResultText(result);
      }
    }
    self.Window->WriteLine(line.View());
  }
}

void ReceiverProc() {
  const TTermStart self = BeginTerm();
  for (;;) {
    Sleep(int16_t(100 + std::rand() % 200));
    // Declared outside the locked block and filled by copying, so the text is still there to print
    // after its message has been released.
    TLine line;
    {
      TSwitchLocked locked;
      KernelResult result = krOk;
      TMessage* message = ReceiveMessage("", kReceiveTimeoutMs, result);
      if (result == krOk) {
        // Only texts are sent here; anything else prints as an empty line.
        if (const auto* text = dynamic_cast<const TTextMessage*>(message)) line << text->Text();
        ReleaseMessage(message);
      } else {
        line << ResultText(result);
      }
    }
    self.Window->WriteLine(line.View());
  }
}

void RotateProc() {
  for (;;) {
    Sleep(1000);
    // The range takes in the senders at 300 but leaves out the receiver at 150 and this process at
    // 110.
    RotatePriorities(kRotateLow, kRotateHigh);
  }
}

}  // namespace quorin
