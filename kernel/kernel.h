#pragma once
// The kernel's public interface: include this one header.
//
//   quorin::KernelInit(quorin::smReal, 100);
//   quorin::StartProcess(quorin::NewProcess<quorin::TProcess>(
//       "Worker", true, 200, 500, 0, quorin::BytesToParas(4096), &Body, nullptr));
//   ... the program's main flow runs, calling KernelIdle when idle ...
//   quorin::KernelDone();
//
// What a process may call. All flows run on one thread and the tick may
// switch away from a process almost anywhere:
//   - the runtime freely (allocator, stdio, iostreams, exceptions, maths
//     and string routines): the tick never switches inside a routine that
//     may hold a lock, nor inside own code the runtime called back (a
//     stream's write function, a once-routine), nor while a local static is
//     built; the C and C++ runtimes must be shared libraries (a program
//     linked with -static, -static-libstdc++ or -static-libgcc is refused);
//   - no lock shared between processes: std::mutex, flockfile and the
//     runtime's other locks belong to the thread, keep nothing out and
//     deadlock the program when held across a switch; use the switch lock
//     (LockSwitch, TSwitchLocked) and messages;
//   - no blocking system call: it stops every process until it returns;
//     wait with Sleep, Suspend or a message time-out. Sleeping system calls
//     return early on a tick (EINTR or a short wait);
//   - no Yield or Sleep inside a local static's initialiser or a
//     once-routine (the program stops naming the rule);
//   - a signal mask set with sigprocmask is the thread's: it may hold in
//     other processes too (the process itself is still pre-empted);
//   - a plugin (a library loaded with dlopen, built against the kernel) is
//     foreign to the tick until DeclareOwnModule (kernel/machine/machine.h)
//     declares it the program's own.
#include "kernel/calendar.h"
#include "kernel/clock.h"
#include "kernel/control.h"
#include "kernel/dispatcher.h"
#include "kernel/fatal.h"
#include "kernel/load.h"
#include "kernel/machine/machine.h"
#include "kernel/mailbox.h"
#include "kernel/message.h"
#include "kernel/process.h"
#include "kernel/result.h"
#include "kernel/system_table.h"
#include "kernel/trace.h"
