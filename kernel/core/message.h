#pragma once
// The inside of the messages: their numbering.
#include <cstdint>

#include "kernel/message.h"

namespace quorin {

// The number given to the most recent message; 0 after KernelInit, so the
// first message of a run is number 1.
extern int32_t MessageCount;

}  // namespace quorin
