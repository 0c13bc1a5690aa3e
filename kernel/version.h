#pragma once

namespace quorin {

// The kernel's version text, for programs that report what they link.
const char* KernelVersion();

}  // namespace quorin
