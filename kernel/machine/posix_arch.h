#pragma once
// What the POSIX machine needs of the processor it runs on, one header per
// architecture: the interrupted flow's registers in a signal context, the
// entry of a runtime routine (a leading jump, a jump through memory), how a
// signal frame is told, a counter of the processor's own, and the two
// system calls the tick's path and the processor clock make without the C
// library.
#include <ucontext.h>

#include <csignal>

#include <cstdint>
#include <ctime>

#include "kernel/machine/tick_decision.h"

#if defined(__aarch64__)
#include "kernel/machine/aarch64/posix_arch.h"
#elif defined(__x86_64__)
#include "kernel/machine/x86_64/posix_arch.h"
#else
#error "the POSIX machine knows the signal context of x86-64 and AArch64 only"
#endif
