// The switch routine alone: a chain of contexts that must come out in a
// fixed order, on aligned stacks, each keeping its own floating-point
// control state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kernel/switch/context.h"
#include "kernel/stack.h"
#include "tests/kernel/fp_control.h"

namespace quorin::test {
namespace {

void* MainSp = nullptr;
void* SpA = nullptr;
void* SpB = nullptr;
std::string Order;
bool Aligned = true;
uint32_t RoundingSeenByB = 0;

void RecordAlignment() {
  // With the frame pointer kept, it is 16-byte aligned exactly when the
  // function was entered with the ABI's stack alignment.
  Aligned = Aligned && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 == 0;
}

void BodyA(void*) {
  RecordAlignment();
  fp::SetRounding(fp::kTowardZero);
  Order += "a1 ";
  QuorinSwitch(&SpA, SpB);
  Order += "a2 ";
  Order += fp::Rounding() == fp::kTowardZero ? "kept " : "lost ";
  QuorinSwitch(&SpA, MainSp);
}

void BodyB(void*) {
  RecordAlignment();
  RoundingSeenByB = fp::Rounding();
  Order += "b1 ";
  QuorinSwitch(&SpB, SpA);
}

// Eight floating-point values live across a switch, weighted so that any
// one lost or swapped changes the sum. Where the calling convention keeps
// such values in callee-saved registers (d8-d15 on AArch64), the switch
// must carry them: the other flow fills the same registers with its own.
[[gnu::noinline]] double LiveAcrossSwitch(const volatile double* in, void** save, void* load) {
  const double v0 = in[0] * 1.5, v1 = in[1] * 2.5, v2 = in[2] * 3.5, v3 = in[3] * 4.5;
  const double v4 = in[4] * 5.5, v5 = in[5] * 6.5, v6 = in[6] * 7.5, v7 = in[7] * 8.5;
  if (save != nullptr) QuorinSwitch(save, load);
  return v0 + 2 * v1 + 3 * v2 + 4 * v3 + 5 * v4 + 6 * v5 + 7 * v6 + 8 * v7;
}

volatile double InC[8] = {1, 2, 3, 4, 5, 6, 7, 8};
volatile double InD[8] = {-11, -13, -17, -19, -23, -29, -31, -37};
void* SpC = nullptr;
void* SpD = nullptr;
double SeenByC = 0;

void BodyC(void*) {
  SeenByC = LiveAcrossSwitch(InC, &SpC, SpD);
  QuorinSwitch(&SpC, MainSp);
}

void BodyD(void*) {
  LiveAcrossSwitch(InD, &SpD, SpC);  // never resumed
}

TEST(ContextSwitch, FloatingPointValuesLiveAcrossASwitchAreKept) {
  TStack c, d;
  ASSERT_TRUE(c.Allocate(StackBlockBytes(4096)));
  ASSERT_TRUE(d.Allocate(StackBlockBytes(4096)));
  SpC = LayStartFrame(c.Top(), &BodyC, nullptr);
  SpD = LayStartFrame(d.Top(), &BodyD, nullptr);
  QuorinSwitch(&MainSp, SpC);
  EXPECT_EQ(SeenByC, LiveAcrossSwitch(InC, nullptr, nullptr));
}

TEST(ContextSwitch, ChainRunsInOrderOnAlignedStacksWithOwnFloatingPointControl) {
  TStack a, b;
  ASSERT_TRUE(a.Allocate(StackBlockBytes(4096)));
  ASSERT_TRUE(b.Allocate(StackBlockBytes(4096)));
  SpA = LayStartFrame(a.Top(), &BodyA, nullptr);
  SpB = LayStartFrame(b.Top(), &BodyB, nullptr);
  const uint32_t mainRounding = fp::Rounding();
  Order += "m1 ";
  QuorinSwitch(&MainSp, SpA);
  Order += "m2";
  EXPECT_EQ(Order, "m1 a1 b1 a2 kept m2");
  EXPECT_TRUE(Aligned);
  EXPECT_EQ(RoundingSeenByB, uint32_t(fp::kNearest));  // a start frame brings the default
  EXPECT_EQ(fp::Rounding(), mainRounding);
}

TEST(Stack, FreshBlockIsAllNeverWrittenAndWritesCountFromTheBottom) {
  TStack s;
  ASSERT_TRUE(s.Allocate(StackBlockBytes(256)));
  EXPECT_GE(s.Size(), StackBlockBytes(256));
  EXPECT_EQ(s.NeverWritten(), s.Size());
  s.Top()[-1] = std::byte{0};
  EXPECT_EQ(s.NeverWritten(), s.Size() - 2);  // the word holding that byte no longer counts
  s.Bottom()[100] = std::byte{1};
  EXPECT_EQ(s.NeverWritten(), 100u);
  EXPECT_TRUE(s.GuardHolds(s.Bottom() - 1));
  EXPECT_FALSE(s.GuardHolds(s.Bottom()));
}

// The scan passes over whole groups of words: a first write anywhere in a
// group, at either byte of any of its words, still counts from its word.
TEST(Stack, NeverWrittenEndsAtTheWordOfTheFirstWriteWhereverItFalls) {
  TStack s;
  ASSERT_TRUE(s.Allocate(StackBlockBytes(256)));
  const uint32_t size = s.Size();
  for (const uint32_t at : {0u, 1u, 2u, 6u, 7u, 8u, 9u, 101u, 4095u, size - 8, size - 1}) {
    s.Bottom()[at] = std::byte{0};
    EXPECT_EQ(s.NeverWritten(), at / 2 * 2) << at;
    s.Bottom()[at] = std::byte{0xEE};
  }
}

TEST(Stack, MappedBytesReturnWhenReleased) {
  const std::size_t before = StackBytesInUse();
  {
    TStack s;
    ASSERT_TRUE(s.Allocate(StackBlockBytes(1024)));
    EXPECT_GT(StackBytesInUse(), before);
  }
  EXPECT_EQ(StackBytesInUse(), before);
}

}  // namespace
}  // namespace quorin::test
