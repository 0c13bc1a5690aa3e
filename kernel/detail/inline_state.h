#pragma once
// Not the API. The few variables and out-of-line halves that the inline
// calls of the public headers compile to in the caller's own code: the
// switch lock (process.h), SendMessage and ReceiveMessage (mailbox.h),
// Machine() and the machine's busy test (machine/machine.h). They are declared here only because those
// calls must stay inline to cost what they cost; a program never names
// them, and they may change with any release. The kernel's other state is
// in headers that are not installed.
#include <cstdint>

#include "kernel/result.h"

namespace quorin {

class TProcess;
class TMessage;
class TMachine;

namespace detail {

// The running process; nullptr while the UI context runs.
extern TProcess* CurrentProcess;
// The UI context's switch lock count (a process's is its SwitchLock).
extern uint16_t MainSwitchLock;
// A tick could not switch (the running flow held its switch lock, or stood
// in foreign code); the switch it would have made is due at the first
// moment that may switch, such as the giving up of the lock.
extern bool SwitchDue;
// The UI context's lookup hint (a process's is its FoundAt): the table
// position where its last lookup by name found the name, -1 for none.
extern int16_t MainFoundAt;
// The machine chosen by UseMachine; nullptr before the first choice.
extern TMachine* ActiveMachine;
// How many local statics' initialisations and once-routines (std::call_once,
// pthread_once) the running flow is inside; the kernel wraps the runtime's
// entries to them. While it is not 0 no tick switches (TMachine::BusyHeld):
// such an initialisation holds a guard that the next flow to reach it
// would find taken by its own thread (an abort, or a wait without end).
extern volatile uint32_t OnceDepth;

// The due switch at the giving up of the lock, when the caller had
// interrupts enabled (rare).
void TakeDueSwitchAtUnlock();
// The scan behind a lookup hint that did not hold; refreshes the hint when
// it finds the name.
TProcess* FindAndRemember(const char* name, int16_t& hint);
// SendMessage to the resolved target `to` from its mailbox test on; the
// caller self holds the switch lock.
KernelResult SendToProcess(TProcess* self, TProcess* to, int16_t timeoutMs, TMessage* message);
// ReceiveMessage from the named sender, or with a time-out.
TMessage* ReceiveNamedOrTimed(const char* senderName, int16_t timeoutMs, KernelResult& result);

// The schedule's trace records (kernel/trace.h): the inline message calls
// then take their out-of-line course, which records them.
extern bool TraceRecording;
// SendMessage, recorded in the trace.
KernelResult SendTraced(const char* target, int16_t timeoutMs, TMessage* message);

}  // namespace detail
}  // namespace quorin
