#pragma once
// The inside of control by name: the checks the kernel's other calls make
// on a process they found by name.
#include <cstdint>

#include "kernel/control.h"

namespace quorin {

// Whether p is still the registered process whose serial was id. The table
// is searched by identity first, so a deleted record is never read; the
// serial then tells a new process built at the same address apart.
bool StillRegistered(const TProcess* p, uint32_t id);
// Whether another flow is deleting P. Call with switching locked.
bool DeletedElsewhere(const TProcess* p);

// The same as ResolveNamed and ResolveCurrentOrNamed for the control calls:
// nullptr for a process another flow is deleting.
TProcess* ControlNamed(const char* name);
TProcess* ControlCurrentOrNamed(const char* name);

}  // namespace quorin
