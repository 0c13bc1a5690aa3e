#include "kernel/machine/tick_decision.h"

namespace quorin {

// Memory, string and maths routines of the C runtime. Each keeps nothing
// between calls, takes no lock, allocates nothing and calls no other routine
// that would. A routine's helpers that own code does not call by name (a
// maths routine's body behind its wrapper, its slow paths) are not listed:
// a tick in one stays foreign unless the machine gave it rules of its own.
const char* const kReentrantRoutines[] = {
    "memcpy", "memmove", "memset", "memcmp", "memchr", "memrchr", "mempcpy", "bcmp",
    "strlen", "strnlen", "strcmp", "strncmp", "strchr", "strrchr", "strchrnul", "strcpy",
    "strncpy", "stpcpy", "strcat", "strncat", "strspn", "strcspn", "strpbrk", "strstr",
    "wmemset", "wmemcpy", "wmemmove", "wcslen", "wcscmp", "wcschr",
    "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh",
    "exp", "exp2", "expm1", "log", "log2", "log10", "log1p", "pow", "sqrt", "cbrt",
    "hypot", "fmod", "floor", "ceil", "round", "trunc", "lround", "modf", "frexp", "ldexp",
    "sinf", "cosf", "tanf", "atan2f", "expf", "exp2f", "logf", "log2f", "powf", "sqrtf",
    "sincos", "sincosf", "asinf", "acosf", "atanf", "sinhf", "coshf", "tanhf", "expm1f", "log10f",
    "log1pf", "cbrtf", "hypotf", "fmodf", "exp10", "exp10f",
};
const std::size_t kReentrantRoutineCount = sizeof kReentrantRoutines / sizeof kReentrantRoutines[0];


}  // namespace quorin
