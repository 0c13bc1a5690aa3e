#pragma once
// The kernel's public interface: include this one header.
//
//   quorin::KernelInit(quorin::smReal, 100);
//   quorin::StartProcess(quorin::NewProcess<quorin::TProcess>(
//       "Worker", true, 200, 500, 0, quorin::BytesToParas(4096), &Body, nullptr));
//   ... the program's main flow runs, calling KernelIdle when idle ...
//   quorin::KernelDone();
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
