// Text files: I/O results, line ends, long lines, the null device.
#include "tv/files/text_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tv/scratch_dir.h"

namespace {

using tv::TTextFile;
using tv_test::ReadWholeFile;
using tv_test::ScratchDir;

std::vector<std::string> ReadAllLines(TTextFile& f) {
  std::vector<std::string> lines;
  std::string line;
  while (!f.Eof()) {
    EXPECT_EQ(f.ReadLine(line), tv::ioOk);
    lines.push_back(line);
  }
  EXPECT_EQ(f.IOResult(), tv::ioOk);
  return lines;
}

TEST(TextFileResult, MisuseGivesTheRuntimeNumbers) {
  ScratchDir dir;
  const std::string path = dir.Write("f", "line\n");
  std::string line = "stale";
  TTextFile f;
  EXPECT_EQ(f.Reset(), tv::ioNotAssigned);
  f.Assign(path);
  EXPECT_EQ(f.ReadLine(line), tv::ioFileNotOpen);
  EXPECT_EQ(f.WriteLine("x"), tv::ioFileNotOpen);
  EXPECT_EQ(f.Close(), tv::ioFileNotOpen);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.IOResult(), tv::ioFileNotOpen);

  ASSERT_EQ(f.Reset(), tv::ioOk);
  EXPECT_EQ(f.WriteLine("x"), tv::ioNotOpenOutput);
  EXPECT_EQ(f.Close(), tv::ioOk);

  ASSERT_EQ(f.Rewrite(), tv::ioOk);
  EXPECT_EQ(f.ReadLine(line), tv::ioNotOpenInput);
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.IOResult(), tv::ioNotOpenInput);
  EXPECT_EQ(f.Close(), tv::ioOk);
}

TEST(TextFileResult, FailedOpensGiveTheSystemErrorNumber) {
  ScratchDir dir;
  TTextFile f;
  f.Assign(dir / "missing");
  EXPECT_EQ(f.Reset(), ENOENT);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Rewrite(), tv::ioOk);  // the same name, now created
  EXPECT_EQ(f.Close(), tv::ioOk);
  EXPECT_TRUE(std::filesystem::exists(dir / "missing"));

  f.Assign(dir.Path());
  EXPECT_EQ(f.Reset(), EISDIR);
  EXPECT_EQ(f.Rewrite(), EISDIR);

  const std::string secret = dir.Write("secret", "no access\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
  const int result = tv_test::RunUnprivileged([&] {
    TTextFile t;
    t.Assign(secret);
    const int reset = t.Reset(), rewrite = t.Rewrite();
    return reset == EACCES && rewrite == EACCES ? 0 : 1;
  });
  if (result == tv_test::kCannotDropPrivileges) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(result, 0) << "Reset and Rewrite of an inaccessible file must give 13";
}

TEST(TextFileLines, LfAndCrLfEndLinesAndALoneCrDoesNot) {
  ScratchDir dir;
  TTextFile f;
  f.Assign(dir.Write("in", "a\r\nb\nc\rd\n\ne\r\r\n\r\nlast"));
  ASSERT_EQ(f.Reset(), tv::ioOk);
  EXPECT_EQ(ReadAllLines(f), (std::vector<std::string>{"a", "b", "c\rd", "", "e\r", "", "last"}));
  std::string line = "stale";
  EXPECT_EQ(f.ReadLine(line), tv::ioOk);  // at the end: an empty line
  EXPECT_TRUE(line.empty());
}

TEST(TextFileLines, EmptyFileIsAtItsEndAtOnce) {
  ScratchDir dir;
  TTextFile f;
  f.Assign(dir.Write("empty", ""));
  ASSERT_EQ(f.Reset(), tv::ioOk);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.IOResult(), tv::ioOk);
}

// Lines around the 255 characters of the classic string and around the
// piece length that bounds memory: nothing may be lost or cut.
struct LongLineCase {
  size_t Length;
  std::string End;
  std::vector<size_t> Pieces;
  friend void PrintTo(const LongLineCase& c, std::ostream* os) {
    *os << c.Length << " bytes, " << c.Pieces.size() << " pieces";
  }
};

class TextFileLongLines : public testing::TestWithParam<LongLineCase> {};

TEST_P(TextFileLongLines, ComeBackWholeOrInPiecesThatLoseNothing) {
  ScratchDir dir;
  std::string content(GetParam().Length, 'x');
  for (size_t i = 0; i < content.size(); i += 97) content[i] = char('a' + i % 26);
  TTextFile f;
  f.Assign(dir.Write("in", content + GetParam().End + "next\n"));
  ASSERT_EQ(f.Reset(), tv::ioOk);
  std::vector<std::string> lines = ReadAllLines(f);
  ASSERT_EQ(lines.size(), GetParam().Pieces.size() + 1);
  std::string joined;
  for (size_t i = 0; i < GetParam().Pieces.size(); ++i) {
    EXPECT_EQ(lines[i].size(), GetParam().Pieces[i]) << i;
    joined += lines[i];
  }
  EXPECT_EQ(joined, content);
  EXPECT_EQ(lines.back(), "next");
}

constexpr size_t kMax = TTextFile::kMaxLineLength;
INSTANTIATE_TEST_SUITE_P(
    Lengths, TextFileLongLines,
    testing::Values(LongLineCase{255, "\n", {255}}, LongLineCase{256, "\r\n", {256}},
                    LongLineCase{10000, "\n", {10000}}, LongLineCase{kMax - 1, "\r\n", {kMax - 1}},
                    LongLineCase{kMax, "\n", {kMax}}, LongLineCase{kMax, "\r\n", {kMax}},
                    LongLineCase{kMax + 1, "\n", {kMax, 1}},
                    LongLineCase{2 * kMax + 5, "\r\n", {kMax, kMax, 5}}),
    [](const auto& info) {
      return std::to_string(info.param.Length) + (info.param.End == "\n" ? "_lf" : "_crlf");
    });

// Copies text line by line into a new file and gives back what it holds;
// ownEnds writes each line with the end it was read with, else with LF.
std::string CopyByLines(const std::string& text, bool ownEnds) {
  ScratchDir dir;
  TTextFile in, out;
  in.Assign(dir.Write("in", text));
  out.Assign(dir / "out");
  EXPECT_EQ(out.Rewrite(), tv::ioOk);
  EXPECT_EQ(in.Reset(), tv::ioOk);
  std::string line;
  while (!in.Eof()) {
    EXPECT_EQ(in.ReadLine(line), tv::ioOk);
    EXPECT_EQ(ownEnds ? out.WriteLine(line, in.LineEnd()) : out.WriteLine(line), tv::ioOk);
  }
  EXPECT_EQ(in.Close(), tv::ioOk);
  EXPECT_EQ(out.Close(), tv::ioOk);
  return ReadWholeFile(dir / "out");
}

TEST(TextFileCopy, LineByLineCopyWritesLfAndLosesNothing) {
  const std::string text = "first\r\n" + std::string(1000, 'y') + "\n\n\tthird \n";
  EXPECT_EQ(CopyByLines(text, false), "first\n" + std::string(1000, 'y') + "\n\n\tthird \n");
}

// Each line written back with the end it was read with: whatever the
// bytes, the copy equals the input.
TEST(TextFileCopy, CopyWithEachLinesOwnEndIsByteExact) {
  const std::string kMaxLine(kMax, 'm');
  const std::string inputs[] = {
      "",
      "no end",
      "crlf\r\nlf\n\nlast cr\r",
      "cr at a piece's end " + std::string(kMax - 21, 'p') + "\r\nafter",
      kMaxLine + "\n" + kMaxLine + "\r\n" + kMaxLine,
      std::string(100000, 'q') + "\n",
      std::string("nul\0bytes\0\n\xff\xb0\r\r\n", 16),
  };
  for (const std::string& text : inputs) {
    SCOPED_TRACE(text.size());
    EXPECT_TRUE(CopyByLines(text, true) == text);
  }
}

TEST(TextFileWrite, FailedWritesGiveWriteError) {
  TTextFile f;
  f.Assign("/dev/full");
  ASSERT_EQ(f.Rewrite(), tv::ioOk);
  EXPECT_EQ(f.WriteLine("buffered, fails when written out"), tv::ioOk);
  EXPECT_EQ(f.Close(), tv::ioWriteError);
  ASSERT_EQ(f.Rewrite(), tv::ioOk);
  EXPECT_EQ(f.WriteLine(std::string(10000, 'z')), tv::ioWriteError);  // larger than the buffer
}

}  // namespace

// FIFOs: nothing waits. Each operation that would wait answers ioNotReady
// having done nothing, and made again it goes on where it stood.
class TextFileFifo : public ::testing::Test {
 protected:
  void SetUp() override {
    Path = Dir / "fifo";
    ASSERT_EQ(::mkfifo(Path.c_str(), 0644), 0);
    File.Assign(Path);
  }
  void TearDown() override {
    File.CloseNow();
    if (Other >= 0) ::close(Other);
  }
  // The other end, opened by someone else.
  void OpenOther(int flags) { Other = ::open(Path.c_str(), flags | O_NONBLOCK | O_CLOEXEC); }
  ScratchDir Dir;
  std::string Path;
  TTextFile File;
  int Other = -1;
};

TEST_F(TextFileFifo, InputWaitsForItsWriterAndKeepsALineReadInPart) {
  ASSERT_EQ(File.Reset(), tv::ioOk);  // no writer yet: the open still answers
  std::string line = "stale";
  EXPECT_FALSE(File.Eof());
  EXPECT_EQ(File.ReadLine(line), tv::ioNotReady);
  EXPECT_EQ(line, "");
  OpenOther(O_WRONLY);
  ASSERT_GE(Other, 0);
  ASSERT_EQ(::write(Other, "par", 3), 3);
  EXPECT_FALSE(File.Eof());
  EXPECT_EQ(File.ReadLine(line), tv::ioNotReady);
  EXPECT_FALSE(File.Eof());  // a line begun is not at the end
  ASSERT_EQ(::write(Other, "t\r", 2), 2);
  EXPECT_EQ(File.ReadLine(line), tv::ioNotReady);  // CR LF or a lone CR: not known yet
  ASSERT_EQ(::write(Other, "\nnext", 5), 5);
  ASSERT_EQ(File.ReadLine(line), tv::ioOk);
  EXPECT_EQ(line, "part");
  EXPECT_EQ(File.LineEnd(), "\r\n");
  ::close(Other);
  Other = -1;
  ASSERT_EQ(File.ReadLine(line), tv::ioOk);  // the writer is gone: the last line
  EXPECT_EQ(line, "next");
  EXPECT_TRUE(File.Eof());
  EXPECT_EQ(File.Close(), tv::ioOk);
}

TEST_F(TextFileFifo, OutputWaitsForItsReaderAndForRoomAndSurvivesAReaderThatLeaves) {
  EXPECT_EQ(File.Rewrite(), tv::ioNotReady);  // no reader yet
  EXPECT_FALSE(File.IsOpen());
  OpenOther(O_RDONLY);
  ASSERT_GE(Other, 0);
  ASSERT_EQ(File.Rewrite(), tv::ioOk);
  // The reader reads nothing: the pipe and then the buffer fill up, and
  // the line that finds no room waits.
  const std::string piece(1000, 'x');
  size_t taken = 0;
  int result = tv::ioOk;
  while (taken < 1000 && (result = File.WriteLine(piece)) == tv::ioOk) ++taken;
  EXPECT_EQ(result, tv::ioNotReady);
  EXPECT_EQ(File.Close(), tv::ioNotReady);  // the buffered lines are not out yet
  EXPECT_TRUE(File.IsOpen());
  // The reader takes everything: all the lines taken arrive whole.
  std::string got;
  char buf[65536];
  for (int tries = 0; tries < 1000 && File.Close() == tv::ioNotReady; ++tries) {
    for (ssize_t n; (n = ::read(Other, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  }
  EXPECT_FALSE(File.IsOpen());
  for (ssize_t n; (n = ::read(Other, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  std::string expected;
  for (size_t i = 0; i < taken; ++i) expected += piece + "\n";
  EXPECT_EQ(got, expected);
  // A reader that leaves: the next write fails with 101, the program lives on.
  ASSERT_EQ(File.Rewrite(), tv::ioOk);
  ::close(Other);
  Other = -1;
  for (int i = 0; i < 10 && result != tv::ioWriteError; ++i) result = File.WriteLine(piece + piece + piece + piece + piece);
  EXPECT_EQ(result, tv::ioWriteError);
}

TEST_F(TextFileFifo, CloseNowDropsWhatTheReaderHasNotTaken) {
  OpenOther(O_RDONLY);
  ASSERT_EQ(File.Rewrite(), tv::ioOk);
  while (File.WriteLine(std::string(1000, 'y')) == tv::ioOk) {
  }
  EXPECT_EQ(File.CloseNow(), tv::ioWriteError);
  EXPECT_FALSE(File.IsOpen());
}
