#pragma once
// Process stacks. A process asks for a stack in 16-bit-machine bytes; this
// machine's frames are bigger and every tick may lay a signal frame on the
// running stack, so the block is the asked size times kStackScale plus
// kSignalReserve. An inaccessible guard page lies below every block: an
// overflow faults there and stops the program naming the process.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorin {

#if defined(QUORIN_ASAN)
constexpr uint32_t kStackScale = 8;  // the sanitizer's frames carry red zones
#else
constexpr uint32_t kStackScale = 4;
#endif
#if defined(__aarch64__)
// Room for up to two signal frames and the tick handler's own frames. An
// AArch64 signal frame is about 4.7 KiB (the register file and a 4 KiB
// record area with the FP/SIMD state) and grows by the SVE state when the
// flow has used SVE: about 2.2 KiB at 512-bit vectors.
constexpr uint32_t kSignalReserve = 24576;
#else
// Room for up to two signal frames (about 3.4 KiB each here), the 128-byte
// red zone and the tick handler's own frames.
constexpr uint32_t kSignalReserve = 16384;
#endif
// What a fresh stack block is filled with: the words still holding it
// were never written (NeverWritten).
constexpr uint16_t kFillWord = 0xEEEE;

// Usable bytes of the block for a stack of stackSize 16-bit-machine bytes.
uint32_t StackBlockBytes(uint32_t stackSize);

class TStack {
 public:
  TStack() = default;
  ~TStack() { Release(); }
  TStack(TStack&& other) noexcept;
  TStack& operator=(TStack&& other) noexcept;
  TStack(const TStack&) = delete;
  TStack& operator=(const TStack&) = delete;

  // Maps a block of at least usableBytes (rounded up to pages) below a guard
  // page and fills it with the fill word. False when the memory cannot be had.
  bool Allocate(uint32_t usableBytes);
  void Release();

  bool Allocated() const { return Base_ != nullptr; }
  std::byte* Bottom() const { return Base_; }
  std::byte* Top() const { return Base_ + Bytes_; }
  uint32_t Size() const { return Bytes_; }
  // Whether an address lies in the guard page or the block.
  bool GuardHolds(const void* p) const;
  bool Holds(const void* p) const;
  // Bytes from the bottom of the block that were never written: the leading
  // run of fill words (the whole block when it was never touched).
  uint32_t NeverWritten() const;
  // Forgets the sanitizer's records of frames abandoned on this stack.
  void ForgetFrames() const;
  // A tick's signal frame and handler lie below the stack pointer it
  // interrupted: sp, and the handler's frame on this stack. The deepest of
  // each is kept; a tick on another stack or without a frame is passed over.
  void NoteTick(uintptr_t sp, const void* handlerFrame);
  // The deepest stack pointer a tick interrupted and the deepest handler
  // frame of a tick; null while no tick has landed on this stack.
  const std::byte* TickSp() const { return TickSp_; }
  const std::byte* TickFloor() const { return TickFloor_; }

 private:
  void* Map_ = nullptr;
  std::size_t MapBytes_ = 0;
  std::byte* Base_ = nullptr;
  uint32_t Bytes_ = 0;
  const std::byte* TickSp_ = nullptr;
  const std::byte* TickFloor_ = nullptr;
};

// Bytes mapped for process stacks (guard pages included).
std::size_t StackBytesInUse();

}  // namespace quorin
