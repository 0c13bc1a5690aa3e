#include "kernel/stack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "kernel/core/dispatcher.h"
#include "kernel/machine/tick_decision.h"
#include "kernel/process.h"

#if defined(QUORIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace quorin {

namespace {

// The system's page: 4 KiB on x86-64, 4, 16 or 64 KiB on AArch64 systems.
const std::size_t kPage = std::size_t(sysconf(_SC_PAGESIZE));
std::atomic<std::size_t> MappedStackBytes{0};

std::size_t RoundToPage(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

}  // namespace

uint32_t StackBlockBytes(uint32_t stackSize) { return stackSize * kStackScale + kSignalReserve; }

std::size_t StackBytesInUse() { return MappedStackBytes.load(std::memory_order_relaxed); }

TStack::TStack(TStack&& other) noexcept
    : Map_(std::exchange(other.Map_, nullptr)),
      MapBytes_(std::exchange(other.MapBytes_, 0)),
      Base_(std::exchange(other.Base_, nullptr)),
      Bytes_(std::exchange(other.Bytes_, 0)),
      TickSp_(std::exchange(other.TickSp_, nullptr)),
      TickFloor_(std::exchange(other.TickFloor_, nullptr)) {}

TStack& TStack::operator=(TStack&& other) noexcept {
  if (this != &other) {
    Release();
    Map_ = std::exchange(other.Map_, nullptr);
    MapBytes_ = std::exchange(other.MapBytes_, 0);
    Base_ = std::exchange(other.Base_, nullptr);
    Bytes_ = std::exchange(other.Bytes_, 0);
    TickSp_ = std::exchange(other.TickSp_, nullptr);
    TickFloor_ = std::exchange(other.TickFloor_, nullptr);
  }
  return *this;
}

bool TStack::Allocate(uint32_t usableBytes) {
  Release();
  const std::size_t usable = RoundToPage(usableBytes);
  const std::size_t total = usable + kPage;
  void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) return false;
  if (mprotect(map, kPage, PROT_NONE) != 0) {
    munmap(map, total);
    return false;
  }
  Map_ = map;
  MapBytes_ = total;
  Base_ = static_cast<std::byte*>(map) + kPage;
  Bytes_ = uint32_t(usable);
  ForgetFrames();
  std::memset(Base_, kFillWord & 0xFF, Bytes_);  // the fill word's two bytes are equal
  MappedStackBytes.fetch_add(total, std::memory_order_relaxed);
  return true;
}

void TStack::NoteTick(uintptr_t sp, const void* handlerFrame) {
  const auto* s = reinterpret_cast<const std::byte*>(sp);
  const auto* f = static_cast<const std::byte*>(handlerFrame);
  if (Base_ == nullptr || s < Base_ || s > Base_ + Bytes_ || f < Base_ || f >= s) return;
  if (TickSp_ == nullptr || s < TickSp_) TickSp_ = s;
  if (TickFloor_ == nullptr || f < TickFloor_) TickFloor_ = f;
}

namespace {

// Where the UI context entered the kernel: the frames of KernelInit's
// callers are the program's frame around the kernel, not the UI context's
// own calls, and the walk for callbacks stops there.
uintptr_t MainFlowBase = 0;

}  // namespace

void SetMainFlowBase(uintptr_t base) { MainFlowBase = base; }

QUORIN_SWITCH_SECTION uintptr_t RunningFlowBase() {
  const TProcess* p = detail::CurrentProcess;
  return p != nullptr ? reinterpret_cast<uintptr_t>(p->Stack.Top()) : MainFlowBase;
}

// What a tick's frames take of the running process's stack is told apart
// from what its body uses (StackFree). Runs in the timer signal's handler,
// on the interrupted flow's stack; beside the note it makes and the stack
// bottom it answers, so that the hook is one call into one file.
uintptr_t NoteTickFrame(uintptr_t sp, const void* handlerFrame) {
  if (detail::CurrentProcess != nullptr) detail::CurrentProcess->Stack.NoteTick(sp, handlerFrame);
  return RunningFlowBase();
}

void TStack::Release() {
  if (Map_ == nullptr) return;
  ForgetFrames();
  munmap(Map_, MapBytes_);
  MappedStackBytes.fetch_sub(MapBytes_, std::memory_order_relaxed);
  Map_ = nullptr;
  MapBytes_ = 0;
  Base_ = nullptr;
  Bytes_ = 0;
  TickSp_ = nullptr;
  TickFloor_ = nullptr;
}

bool TStack::GuardHolds(const void* p) const {
  const auto* b = static_cast<const std::byte*>(p);
  return Base_ != nullptr && b >= Base_ - kPage && b < Base_;
}

bool TStack::Holds(const void* p) const {
  const auto* b = static_cast<const std::byte*>(p);
  return Base_ != nullptr && b >= Base_ - kPage && b < Base_ + Bytes_;
}

// Reads a stack that may hold the sanitizer's poisoned red zones of live
// frames: plain loads, uninstrumented.
// The untouched part is most of a stack and the System Table window asks
// for every process twice a second: it is passed over eight bytes at a step
// (the block is page aligned), the last step word by word.
__attribute__((no_sanitize("address"))) uint32_t TStack::NeverWritten() const {
  constexpr uint64_t kFillQuad = 0x0001000100010001ull * kFillWord;
  const auto* quads = reinterpret_cast<const volatile uint64_t*>(Base_);
  const uint32_t quadCount = Bytes_ / 8;
  uint32_t quad = 0;
  while (quad < quadCount && quads[quad] == kFillQuad) ++quad;
  const auto* words = reinterpret_cast<const volatile uint16_t*>(Base_);
  const uint32_t count = Bytes_ / 2;
  uint32_t run = quad * 4;
  while (run < count && words[run] == kFillWord) ++run;
  return run * 2;
}

void TStack::ForgetFrames() const {
#if defined(QUORIN_ASAN)
  if (Base_ != nullptr) __asan_unpoison_memory_region(Base_, Bytes_);
#endif
}

}  // namespace quorin
