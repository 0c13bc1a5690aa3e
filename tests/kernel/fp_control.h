#pragma once
// The floating-point control state a switch must carry, as the kernel tests
// set and read it on each architecture: the rounding mode, and a second
// control field apart from it (x86-64: the x87 control word beside MXCSR's
// rounding; AArch64: FPCR's flush-to-zero, default-NaN and alternative
// half-precision bits beside its rounding field).
#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace quorin::test::fp {

#if defined(__x86_64__)
constexpr unsigned kNearest = _MM_ROUND_NEAREST;
constexpr unsigned kUp = _MM_ROUND_UP;
constexpr unsigned kDown = _MM_ROUND_DOWN;
constexpr unsigned kTowardZero = _MM_ROUND_TOWARD_ZERO;
inline unsigned Rounding() { return _MM_GET_ROUNDING_MODE(); }
inline void SetRounding(unsigned mode) { _MM_SET_ROUNDING_MODE(mode); }
// The default x87 control word with its rounding field changed.
constexpr uint32_t kOtherControls[3] = {0x077F, 0x0B7F, 0x0F7F};
inline uint32_t OtherControl() {
  uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
inline void SetOtherControl(uint32_t value) {
  const uint16_t cw = uint16_t(value);
  asm volatile("fldcw %0" : : "m"(cw));
}
#elif defined(__aarch64__)
constexpr unsigned kRoundingShift = 22;
constexpr unsigned kNearest = 0u << kRoundingShift;
constexpr unsigned kUp = 1u << kRoundingShift;
constexpr unsigned kDown = 2u << kRoundingShift;
constexpr unsigned kTowardZero = 3u << kRoundingShift;
constexpr uint64_t kRoundingField = 3u << kRoundingShift;
constexpr uint64_t kOtherField = 7u << 24;  // FZ, DN, AHP
constexpr uint32_t kOtherControls[3] = {1u << 24, 1u << 25, 3u << 25};
inline uint64_t Fpcr() {
  uint64_t v;
  asm volatile("mrs %0, fpcr" : "=r"(v));
  return v;
}
inline void SetFpcr(uint64_t v) { asm volatile("msr fpcr, %0" : : "r"(v)); }
inline unsigned Rounding() { return unsigned(Fpcr() & kRoundingField); }
inline void SetRounding(unsigned mode) { SetFpcr((Fpcr() & ~kRoundingField) | mode); }
inline uint32_t OtherControl() { return uint32_t(Fpcr() & kOtherField); }
inline void SetOtherControl(uint32_t value) { SetFpcr((Fpcr() & ~kOtherField) | value); }
#else
#error "the kernel's tests know the floating-point control of x86-64 and AArch64 only"
#endif

}  // namespace quorin::test::fp
