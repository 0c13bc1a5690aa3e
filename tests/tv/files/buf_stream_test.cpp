// The buffered file stream: open modes, statuses, reads past the end,
// byte-exact copies, coherence of reads and writes through one buffer.
#include "tv/files/buf_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/tv/scratch_dir.h"

namespace {

using tv::TBufStream;
using tv_test::ReadWholeFile;
using tv_test::ScratchDir;

// A multiple of 7 alone repeats every 256 bytes, so a lost or doubled 512-byte block could go
// unnoticed. The i / 251 term shifts the sequence: byte 0 is 0, byte 512 is (3584 + 2) & 0xFF = 2.
std::string Pattern(size_t length) {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) s[i] = char((i * 7 + i / 251) & 0xFF);
  return s;
}

// Read past the end, with the remaining bytes served from the buffer, from
// a refill, or straight from the file (buffer 0 or smaller than the read).
struct PastEndCase {
  size_t BufSize;
  size_t Skip;  // bytes read first
  friend void PrintTo(const PastEndCase& c, std::ostream* os) {
    *os << "buffer " << c.BufSize << ", skip " << c.Skip;
  }
};

class ReadPastEnd : public testing::TestWithParam<PastEndCase> {};

// With skip 7, three of the ten bytes remain: the read returns 3 and delivers "HIJ", and buf[3] to
// buf[15] keep their filler. With skip 10 nothing remains and the whole buffer stays as it was.
TEST_P(ReadPastEnd, DeliversWhatRemainedAndTouchesNothingBeyond) {
  ScratchDir dir;
  const std::string data = "ABCDEFGHIJ";
  const std::string path = dir.Write("in", data);
  TBufStream s(path, tv::stOpenRead, GetParam().BufSize);
  ASSERT_EQ(s.Status, tv::stOk);
  std::vector<char> head(GetParam().Skip);
  ASSERT_EQ(s.Read(head.data(), head.size()), head.size());

  // Sixteen bytes are more than the whole file, so the read runs past the end for every skip. The
  // filler 0xEE does not occur in the data and so shows a stray write.
  std::vector<char> buf(16, char(0xEE));
  const size_t remained = data.size() - GetParam().Skip;
  EXPECT_EQ(s.Read(buf.data(), buf.size()), remained);
  EXPECT_EQ(s.Status, tv::stReadError);
  // The end of the file is not a system error: the status reports it, and there is no errno to go
  // with it.
  EXPECT_EQ(s.ErrorInfo, 0);
  EXPECT_EQ(std::string(buf.data(), remained), data.substr(GetParam().Skip));
  for (size_t i = remained; i < buf.size(); ++i) EXPECT_EQ(buf[i], char(0xEE)) << i;

  // In error, everything does nothing until Reset.
  std::vector<char> again(4, char(0x55));
  EXPECT_EQ(s.Read(again.data(), again.size()), 0u);
  EXPECT_EQ(again, std::vector<char>(4, char(0x55)));
  EXPECT_EQ(s.GetPos(), -1);
  EXPECT_EQ(s.GetSize(), -1);
  s.Reset();
  EXPECT_EQ(s.Status, tv::stOk);
  // The short read consumed what remained, so after Reset the position is the end of the file, 10,
  // and not where the failed read began.
  EXPECT_EQ(s.GetPos(), int64_t(data.size()));
}

INSTANTIATE_TEST_SUITE_P(Buffers, ReadPastEnd,
                         testing::Values(PastEndCase{0, 0}, PastEndCase{0, 7}, PastEndCase{4, 0},
                                         PastEndCase{4, 9}, PastEndCase{1024, 3},
                                         PastEndCase{1024, 10}),
                         [](const auto& info) {
                           return "buffer" + std::to_string(info.param.BufSize) + "_skip" +
                                  std::to_string(info.param.Skip);
                         });

// The copy a stream copy process makes: 512-byte blocks, passing on exactly
// what each read delivered, until the input's status is no longer stOk.
struct CopyCase {
  size_t Length;
  size_t BufSize;
  friend void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.Length << " bytes, buffer " << c.BufSize;
  }
};

class ByteExactCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(ByteExactCopy, OutputEqualsInput) {
  ScratchDir dir;
  const std::string data = Pattern(GetParam().Length);
  const std::string in = dir.Write("in", data);
  // These old bytes outlast the inputs of length 0 and 1. If stCreate did not empty the file,
  // their tail would show in the comparison.
  const std::string out = dir.Write("out", "old contents, longer than some inputs");
  {
    TBufStream src(in, tv::stOpen, GetParam().BufSize);
    TBufStream dst(out, tv::stCreate, GetParam().BufSize);
    ASSERT_EQ(src.Status, tv::stOk);
    ASSERT_EQ(dst.Status, tv::stOk);
    EXPECT_EQ(src.GetSize(), int64_t(data.size()));
    char block[512];
    while (src.Status == tv::stOk) {
      // The read that meets the end can still deliver bytes, so its count is written before the
      // status is tested again. For 513 bytes the first read gives 512 with stOk, the second gives
      // 1 with stReadError; testing the status before the write would lose that last byte.
      const size_t got = src.Read(block, sizeof block);
      dst.Write(block, got);
      ASSERT_EQ(dst.Status, tv::stOk);
    }
    EXPECT_EQ(src.Status, tv::stReadError);
  }  // disposing flushes and closes
  EXPECT_EQ(ReadWholeFile(out), data);
}

// The lengths lie on both sides of the 512-byte block. Buffers of 700 and 7 do not divide evenly
// into blocks, so block and buffer edges fall at different places.
INSTANTIATE_TEST_SUITE_P(Lengths, ByteExactCopy,
                         testing::Values(CopyCase{0, 1024}, CopyCase{1, 1024}, CopyCase{511, 1024},
                                         CopyCase{512, 1024}, CopyCase{513, 1024},
                                         CopyCase{100000, 1024}, CopyCase{100000, 0},
                                         CopyCase{100000, 700}, CopyCase{1025, 7}),
                         [](const auto& info) {
                           return "length" + std::to_string(info.param.Length) + "_buffer" +
                                  std::to_string(info.param.BufSize);
                         });

TEST(BufStreamOpen, ModesOnMissingExistingAndOddTargets) {
  ScratchDir dir;
  const std::string missing = dir / "missing";
  {
    TBufStream s(missing, tv::stOpen, 1024);
    EXPECT_EQ(s.Status, tv::stInitError);
    EXPECT_EQ(s.ErrorInfo, ENOENT);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  {
    TBufStream s(missing, tv::stOpenWrite, 1024);
    EXPECT_EQ(s.Status, tv::stInitError);
    EXPECT_EQ(s.ErrorInfo, ENOENT);
  }
  {
    // On Linux a plain read-only open of a directory succeeds and only reading fails, so this
    // expects the stream to refuse it already at construction.
    TBufStream s(dir.Path(), tv::stOpenRead, 1024);
    EXPECT_EQ(s.Status, tv::stInitError);
    EXPECT_EQ(s.ErrorInfo, EISDIR);
  }
  {
    // The name does not exist either, so EINVAL instead of ENOENT shows that a bad mode is
    // reported ahead of a missing file.
    TBufStream s(dir / "any", 0x3D03, 1024);
    EXPECT_EQ(s.Status, tv::stInitError);
    EXPECT_EQ(s.ErrorInfo, EINVAL);
  }
  // stCreate makes a missing file and empties an existing one.
  const std::string existing = dir.Write("existing", "some old bytes");
  // The refused opens above created nothing, so the first name is still missing when the loop
  // reaches it.
  for (const std::string& name : {missing, existing}) {
    TBufStream s(name, tv::stCreate, 1024);
    EXPECT_EQ(s.Status, tv::stOk) << name;
    EXPECT_EQ(s.GetSize(), 0) << name;
  }
}

TEST(BufStreamOpen, ReadOnlyFileRefusesWritingModes) {
  ScratchDir dir;
  const std::string path = dir.Write("readonly", "keep me");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Packs the status and error number of each mode into the exit code.
  const int result = tv_test::RunUnprivileged([&] {
    TBufStream open(path, tv::stOpen, 1024);
    TBufStream write(path, tv::stOpenWrite, 1024);
    TBufStream create(path, tv::stCreate, 1024);
    TBufStream read(path, tv::stOpenRead, 1024);
    // All three writing modes must fail with EACCES. The work runs as an unprivileged user because
    // root passes over permission bits and would open the file in each mode.
    const bool refused = open.Status == tv::stInitError && open.ErrorInfo == EACCES &&
                         write.Status == tv::stInitError && write.ErrorInfo == EACCES &&
                         create.Status == tv::stInitError && create.ErrorInfo == EACCES;
    return refused && read.Status == tv::stOk ? 0 : 1;
  });
  if (result == tv_test::kCannotDropPrivileges) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(result, 0) << "stOpen, stOpenWrite and stCreate must fail with 13; stOpenRead must work";
  // Also guards against stCreate emptying the file before the refusal.
  EXPECT_EQ(ReadWholeFile(path), "keep me");
}

TEST(BufStreamWrite, StreamOpenedForReadingRefusesWrites) {
  ScratchDir dir;
  const std::string path = dir.Write("in", "original");
  {
    TBufStream s(path, tv::stOpenRead, 1024);
    s.Write("XY", 2);
    // The refusal comes at the Write itself, without waiting for a Flush, although two bytes would
    // fit in the buffer.
    EXPECT_EQ(s.Status, tv::stWriteError);
    EXPECT_EQ(s.ErrorInfo, EBADF);
  }
  EXPECT_EQ(ReadWholeFile(path), "original");
}

TEST(BufStreamWrite, FailedWriteReportsTheSystemError) {
  // /dev/full refuses every write with ENOSPC; buffered bytes fail on Flush.
  TBufStream s("/dev/full", tv::stOpenWrite, 1024);
  ASSERT_EQ(s.Status, tv::stOk);
  s.Write("abc", 3);
  // The three bytes only sit in the 1024-byte buffer, so success here says nothing about the file.
  // A caller who must know calls Flush and then looks at the status.
  EXPECT_EQ(s.Status, tv::stOk);
  s.Flush();
  EXPECT_EQ(s.Status, tv::stWriteError);
  EXPECT_EQ(s.ErrorInfo, ENOSPC);
}

TEST(BufStreamWrite, WrittenBytesReachTheFileDespiteALaterError) {
  ScratchDir dir;
  const std::string path = dir / "out";
  {
    TBufStream s(path, tv::stCreate, 1024);
    s.Write("abc", 3);
    // Puts the stream in error while "abc" may still be in the buffer. The destructor has to write
    // it out all the same, although other calls do nothing in this state.
    s.Seek(-1);
    EXPECT_EQ(s.Status, tv::stError);
    EXPECT_EQ(s.ErrorInfo, EINVAL);
  }
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

class BufStreamBuffers : public testing::TestWithParam<size_t> {};

// Mixed reads, writes and seeks on one stream must agree with the file.
TEST_P(BufStreamBuffers, ReadsSeeWritesAndSizeFollows) {
  ScratchDir dir;
  const std::string path = dir.Write("f", "0123456789");
  {
    TBufStream s(path, tv::stOpen, GetParam());
    char buf[4] = {};
    EXPECT_EQ(s.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "012");
    // A buffered read may have fetched more than the three bytes asked for. The write must still
    // land at the stream's own position, 3, and not where the system's file offset stands.
    s.Write("ab", 2);  // over "34"
    EXPECT_EQ(s.GetPos(), 5);
    EXPECT_EQ(s.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "56");
    s.Seek(2);
    // The file now reads "012ab56789", so four bytes from position 2 cross from old data into the
    // written bytes and out again.
    EXPECT_EQ(s.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "2ab5");
    s.Seek(12);  // past the end: writing there leaves a hole of zeros
    s.Write("Z", 1);
    // Seeking to 12 alone is no error; the write there extends the file to 12 + 1 = 13 bytes, and
    // GetSize must count it even if it is still buffered.
    EXPECT_EQ(s.GetSize(), 13);
    s.Seek(8);
    // Cuts at the current position, 8, which drops "89", the hole and the "Z". The next read then
    // starts at the end and gets nothing, even if the buffer held those bytes before.
    s.Truncate();
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.Read(buf, 1), 0u);
    EXPECT_EQ(s.Status, tv::stReadError);
  }
  EXPECT_EQ(ReadWholeFile(path), "012ab567");
}

// No buffer, buffers smaller than the four-byte read, and one that holds the whole file.
INSTANTIATE_TEST_SUITE_P(Sizes, BufStreamBuffers, testing::Values(0, 1, 3, 1024));

TEST(BufStreamLarge, PositionsBeyondFourGigabytes) {
  ScratchDir dir;
  const std::string path = dir / "sparse";
  // The cast comes before the shift because 5 << 30 overflows an int. The result, 5368709120, does
  // not fit in 32 bits either: cut to them it would be 1073741824, and the size check would fail.
  constexpr int64_t kFar = int64_t(5) << 30;
  {
    TBufStream s(path, tv::stCreate, 1024);
    s.Seek(kFar);
    s.Write("end", 3);
    EXPECT_EQ(s.GetSize(), kFar + 3);
    s.Seek(kFar + 1);
    char buf[2];
    EXPECT_EQ(s.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "nd");
    EXPECT_EQ(s.GetPos(), kFar + 3);
  }
  EXPECT_EQ(std::filesystem::file_size(path), uint64_t(kFar + 3));
}

// A FIFO without its other end never holds the caller: the stream opens at
// once, and, a FIFO having no positions, its first read or write fails with
// the system's reason.
TEST(BufStreamFifo, OpensAtOnceAndFailsOnItsFirstTransfer) {
  ScratchDir dir;
  const std::string path = dir / "fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  char block[512] = {};
  TBufStream in(path, tv::stOpenRead, 1024);
  ASSERT_EQ(in.Status, tv::stOk);
  in.Read(block, sizeof block);
  EXPECT_EQ(in.Status, tv::stReadError);
  EXPECT_EQ(in.ErrorInfo, ESPIPE);
  // Without a buffer the write goes to the system at once. With 1024 bytes of buffer the 512 would
  // be held back and the status would still be stOk.
  TBufStream out(path, tv::stCreate, 0);
  ASSERT_EQ(out.Status, tv::stOk);
  out.Write(block, sizeof block);
  EXPECT_EQ(out.Status, tv::stWriteError);
  EXPECT_EQ(out.ErrorInfo, ESPIPE);
}

}  // namespace
