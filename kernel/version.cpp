/*
 * Hands out a string literal, so callers never free the result.
 */
#include "kernel/version.h"

namespace quorin {

const char* KernelVersion() { return "0.1"; }

}  // namespace quorin
