// A stress run on the POSIX machine at 1000 Hz in the Force mode: processes
// that never yield hammer the allocator, formatting, one shared stdio
// stream, std::string and exceptions thrown through the C++ runtime's own
// frames and caught, for 10 s. Ticks land everywhere in them; nothing may
// crash or be reported by the sanitizers, and every numbered line written
// to the shared stream must arrive once, whole, in its writer's order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "kernel/core/dispatcher.h"
#include "kernel/kernel.h"
#include "kernel/machine/machine_posix.h"

namespace quorin::test {
namespace {

constexpr int64_t kRunMs = 10000;
constexpr int kWriters = 12;

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::atomic<bool> Finish{false};
std::atomic<int> Ended{0};
std::atomic<int> Faults{0};  // checked by the UI context: no assertion runs in a process
std::atomic<int64_t> Thrown{0};
FILE* Shared = nullptr;
int64_t Written[kWriters];

uint32_t Checksum(const char* s, std::size_t n) {
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ uint8_t(s[i])) * 16777619u;
  return h;
}

// A stream buffer whose reads throw: the exception leaves through the C++
// runtime's compiled extraction code, which catches and rethrows it.
class TThrowingBuffer : public std::streambuf {
 public:
  std::string Text;

 protected:
  int_type underflow() override { throw std::runtime_error(Text); }
};

void SpinInOwnCode(int rounds) {
  volatile uint64_t x = 1;
  for (int i = 0; i < rounds; ++i) x = x * 3 + 1;
}

// Throws through the runtime's frames, catches, stays a while inside the
// catch (ticks land there and may switch), rethrows and catches again. Each
// flow must see its own exception all the way.
void ThrowAndCatch(int writer, int64_t n) {
  TThrowingBuffer buffer;
  buffer.Text = "writer " + std::to_string(writer) + " throw " + std::to_string(n);
  std::istream in(&buffer);
  in.exceptions(std::ios::badbit);
  try {
    int value = 0;
    in >> value;
    ++Faults;  // it must have thrown
  } catch (const std::runtime_error& e) {
    ++Thrown;
    SpinInOwnCode(20000);
    if (buffer.Text != e.what()) ++Faults;
    try {
      throw;
    } catch (const std::runtime_error& again) {
      if (&again != &e) ++Faults;
      SpinInOwnCode(1000);
    }
    if (std::uncaught_exceptions() != 0) ++Faults;
  }
  if (std::uncaught_exceptions() != 0 || std::current_exception() != nullptr) ++Faults;
}

void Work(int writer) {
  std::vector<void*> blocks(8, nullptr);
  uint32_t seed = uint32_t(writer) * 2654435761u + 1;
  std::string payload;
  for (int64_t n = 0; !Finish.load(); ++n) {
    seed = seed * 1103515245u + 12345u;
    void*& slot = blocks[seed % blocks.size()];
    std::free(slot);
    slot = std::malloc(1 + (seed >> 8) % 4096);
    if (slot != nullptr) std::memset(slot, writer, 1);

    payload.assign(std::size_t(1 + (seed >> 12) % 60), char('a' + writer));
    payload += std::to_string(n);
    char head[40];
    const int headLen = std::snprintf(head, sizeof head, "W%02d L%09lld ", writer, static_cast<long long>(n));
    const std::string body = std::string(head, std::size_t(headLen)) + payload.substr(0, payload.size());
    std::fprintf(Shared, "%s %08x\n", body.c_str(), Checksum(body.data(), body.size()));
    Written[writer] = n + 1;

    if (n % 4 == 0) ThrowAndCatch(writer, n);
  }
  for (void* b : blocks) std::free(b);
}

// Wakes every other tick and moves the first writer behind the others, so
// the writers take turns wherever the tick found them.
void Rotator() {
  while (!Finish.load()) {
    Sleep(2);
    RotatePriorities(100, 100);
  }
  ++Ended;
  CurrentProcess->Delete();
}

void Writer() {
  Work(int(reinterpret_cast<intptr_t>(GetParam())));
  ++Ended;
  CurrentProcess->Delete();
}

TEST(RuntimeStress, ProcessesHammeringTheRuntimeUnderFastTicksRunCleanlyAndLoseNoLine) {
  UseMachine(PosixMachine());
  Shared = std::tmpfile();
  ASSERT_NE(Shared, nullptr);
  KernelInit(smForce, 1000);
  Finish = false;
  Ended = 0;
  Faults = 0;
  Thrown = 0;
  for (intptr_t w = 0; w < kWriters; ++w) {
    Written[w] = 0;
    const std::string name = "Writer # " + std::to_string(w);
    TProcess* p = NewProcess<TProcess>(name.c_str(), true, 100, 100, 0, BytesToParas(4096),
                                       &Writer, reinterpret_cast<void*>(w));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(StartProcess(p), krOk);
  }
  ASSERT_EQ(StartProcess(NewProcess<TProcess>("Rotator", true, 10, 100, 0, BytesToParas(4096), &Rotator, nullptr)),
            krOk);
  const int64_t start = MonotonicMs();
  while (MonotonicMs() - start < kRunMs) {
    KernelIdle();
    KernelHalt(-1);
  }
  Finish = true;
  while ((Ended.load() < kWriters + 1 || SystemTable->Count() > 0) && MonotonicMs() - start < kRunMs + 5000) {
    KernelIdle();
    KernelHalt(-1);
  }
  KernelIdle();  // the last stack goes with the switch back here
  KernelDone();
  ASSERT_EQ(Ended.load(), kWriters + 1);
  EXPECT_EQ(Faults.load(), 0);
  EXPECT_GT(Thrown.load(), 100);

  std::rewind(Shared);
  int64_t next[kWriters] = {};
  int64_t lines = 0;
  int64_t broken = 0;
  char line[256];
  while (std::fgets(line, sizeof line, Shared) != nullptr) {
    ++lines;
    const std::size_t len = std::strlen(line);
    int writer = -1;
    long long n = -1;
    unsigned sum = 0;
    const char* lastSpace = std::strrchr(line, ' ');
    if (len < 2 || line[len - 1] != '\n' || lastSpace == nullptr || std::sscanf(line, "W%d L%lld", &writer, &n) != 2 ||
        std::sscanf(lastSpace, " %x", &sum) != 1 || writer < 0 || writer >= kWriters ||
        sum != Checksum(line, std::size_t(lastSpace - line))) {
      ++broken;
      continue;
    }
    EXPECT_EQ(n, next[writer]) << "writer " << writer;
    next[writer] = n + 1;
  }
  std::fclose(Shared);
  EXPECT_EQ(broken, 0);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], Written[w]) << "writer " << w;
  std::printf("lines %lld, exceptions %lld\n", static_cast<long long>(lines), static_cast<long long>(Thrown.load()));
}

// Own code called back by foreign code that holds a lock: four writers
// print numbered, self-checking lines to one stream whose write function is
// the program's own (and slow, so that many ticks land in it while the
// stream's lock is held), while a rotator moves them about every other tick.
constexpr int kCookieWriters = 4;
constexpr std::size_t kCookieBytes = 16 << 20;
char CookieSink[kCookieBytes];
std::size_t CookieUsed = 0;
int64_t CookieWritten[kCookieWriters];
volatile uint32_t CookieWork = 0;

ssize_t CookieWrite(void*, const char* data, std::size_t size) {
  const std::size_t room = kCookieBytes - CookieUsed;
  const std::size_t n = size < room ? size : room;
  for (std::size_t i = 0; i < n; ++i) {
    CookieSink[CookieUsed + i] = data[i];
    CookieWork = CookieWork * 31 + uint8_t(data[i]);  // own work on every byte
  }
  CookieUsed += n;
  return ssize_t(size);  // what does not fit is dropped, and not checked
}

FILE* CookieStream = nullptr;

void CookieWriter() {
  const int writer = int(reinterpret_cast<intptr_t>(GetParam()));
  for (int64_t n = 0; !Finish.load() && CookieUsed < kCookieBytes / 2; ++n) {
    char body[48];
    const int len = std::snprintf(body, sizeof body, "W%d L%09lld", writer, static_cast<long long>(n));
    std::fprintf(CookieStream, "%s %08x\n", body, Checksum(body, std::size_t(len)));
    CookieWritten[writer] = n + 1;
  }
  ++Ended;
  CurrentProcess->Delete();
}

TEST(RuntimeStress, OwnCodeCalledBackByAStreamThatHoldsItsLockIsNeverSwitchedAwayFrom) {
  UseMachine(PosixMachine());
  CookieUsed = 0;
  CookieStream = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, &CookieWrite, nullptr, nullptr});
  ASSERT_NE(CookieStream, nullptr);
  KernelInit(smForce, 1000);
  Finish = false;
  Ended = 0;
  for (intptr_t w = 0; w < kCookieWriters; ++w) {
    CookieWritten[w] = 0;
    const std::string name = "Cookie # " + std::to_string(w);
    ASSERT_EQ(StartProcess(NewProcess<TProcess>(name.c_str(), true, 100, 100, 0, BytesToParas(4096), &CookieWriter,
                                                reinterpret_cast<void*>(w))),
              krOk);
  }
  ASSERT_EQ(StartProcess(NewProcess<TProcess>("Rotator", true, 10, 100, 0, BytesToParas(4096), &Rotator, nullptr)),
            krOk);
  const int64_t start = MonotonicMs();
  while (MonotonicMs() - start < 2000) {
    KernelIdle();
    KernelHalt(-1);
  }
  Finish = true;
  while ((Ended.load() < kCookieWriters + 1 || SystemTable->Count() > 0) && MonotonicMs() - start < 7000) {
    KernelIdle();
    KernelHalt(-1);
  }
  KernelIdle();
  KernelDone();
  ASSERT_EQ(Ended.load(), kCookieWriters + 1);
  std::fflush(CookieStream);
  std::fclose(CookieStream);

  int64_t next[kCookieWriters] = {};
  int64_t lines = 0;
  int64_t broken = 0;
  std::size_t at = 0;
  while (at < CookieUsed) {
    const char* line = CookieSink + at;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', CookieUsed - at));
    if (end == nullptr) break;  // the last, cut at the sink's end
    at = std::size_t(end - CookieSink) + 1;
    ++lines;
    int writer = -1;
    long long n = -1;
    unsigned sum = 0;
    const std::string text(line, std::size_t(end - line));
    const std::size_t space = text.rfind(' ');
    if (space == std::string::npos || std::sscanf(text.c_str(), "W%d L%lld", &writer, &n) != 2 ||
        std::sscanf(text.c_str() + space, " %x", &sum) != 1 || writer < 0 || writer >= kCookieWriters ||
        sum != Checksum(text.data(), space)) {
      ++broken;
      continue;
    }
    EXPECT_EQ(n, next[writer]) << "writer " << writer << ": a line lost or out of order";
    next[writer] = n + 1;
  }
  EXPECT_EQ(broken, 0);
  if (CookieUsed < kCookieBytes) {  // nothing dropped: every line arrived
    for (int w = 0; w < kCookieWriters; ++w) EXPECT_EQ(next[w], CookieWritten[w]) << "writer " << w;
  }
  std::printf("lines %lld\n", static_cast<long long>(lines));
}

}  // namespace
}  // namespace quorin::test
