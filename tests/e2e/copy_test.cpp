// The copy demonstrations in the real program in a real terminal: a text
// copy to "NUL" shows its input's lines, stream copies give byte-identical
// outputs and a full bar, a cancelled first prompt and a missing input end
// the copy with its error box, and Alt-X ends the program while copies run
// and a prompt is open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "screen_text.h"
#include "tmux_session.h"

namespace {

using e2e::TmuxOptions;
using e2e::TmuxSession;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kFullBar = [] {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "\u2588";
  return s;
}();

class CopyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    char templ[] = "/tmp/quorin-copy-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    Dir = templ;
  }
  void TearDown() override {
    Session.reset();
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }
  // The program in the fixture directory, under a shell that reports how
  // it ended; true once its screen is up.
  // With `unprivileged`, as a user whom permission bits bind ("nobody"
  // when the test runs as root, who may write any file whatever its mode).
  bool Start(bool unprivileged = false) {
    TmuxOptions options;
    options.WorkingDirectory = Dir;
    std::string program = QUORIN_PATH;
    if (unprivileged && ::geteuid() == 0) {
      ::chmod(Dir.c_str(), 0777);
      // The program opens its terminal again by name: it must be the user's.
      program = "chown 65534 \"$(tty)\" && setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
    }
    Session = std::make_unique<TmuxSession>(
        std::string("ulimit -c 0; ") + program + "; echo \"quorin status $?\"; exec sleep 600", options);
    return Session->Started() && Session->WaitForText("Alt-X Exit");
  }
  // Answers the open file prompt (titled by the copy's name) with name.
  bool Answer(const std::string& prompt, const std::string& name) {
    if (!Session->WaitForText(prompt)) return false;
    if (!name.empty() && !Session->SendText(name)) return false;
    return Session->SendKeys({"Enter"});
  }
  std::string Path(const std::string& name) const { return Dir + "/" + name; }

  std::string Dir;
  std::unique_ptr<TmuxSession> Session;
};

TEST_F(CopyE2E, TextCopyToNulShowsTheLinesOfItsInput) {
  WriteFile(Path("fixture.txt"), "first fixture line\nsecond fixture line\n");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Session->SendKeys({"S-F3"}));
  ASSERT_TRUE(Answer("Enter input text file", Path("fixture.txt"))) << Session->Capture();
  // The output prompt offers "NUL": Enter takes it.
  ASSERT_TRUE(Answer("Enter output file name", "")) << Session->Capture();
  ASSERT_TRUE(Session->WaitForText("second fixture line")) << Session->Capture();
  const std::string screen = Session->Capture();
  EXPECT_NE(screen.find("Text copy # 1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("first fixture line"), std::string::npos) << screen;
  EXPECT_FALSE(std::filesystem::exists(Path("NUL")));
}

TEST_F(CopyE2E, StreamCopiesGiveByteIdenticalOutputsAndAFullBar) {
  for (size_t size : {size_t(1) << 20, size_t(0), size_t(512)}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 512) & 0xFF);
    const std::string in = Path("in" + std::to_string(size)), out = Path("out" + std::to_string(size));
    WriteFile(in, bytes);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Session->SendKeys({"S-F4"}));
    ASSERT_TRUE(Answer("Enter input stream file:", in)) << Session->Capture();
    ASSERT_TRUE(Answer("Enter output stream", out)) << Session->Capture();
    // Passes follow each other; between two the output is whole and the
    // bar full for half a second.
    bool same = false, full = false;
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end && !(same && full);) {
      const std::string screen = Session->Capture();
      same = std::filesystem::exists(out) && ReadFile(out) == bytes;
      full = same && screen.find(kFullBar) != std::string::npos && ReadFile(out) == bytes;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(full) << Session->Capture();
    Session.reset();
  }
}

TEST_F(CopyE2E, ACancelledFirstPromptShowsTheErrorBoxWithTheProcessName) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Session->SendKeys({"S-F3"}));
  ASSERT_TRUE(Session->WaitForText("Enter input text file")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"Escape"}));
  ASSERT_TRUE(Session->WaitForText("Error")) << Session->Capture();
  const std::string screen = Session->Capture();
  // The box: the name above the text, both centred; the window behind it
  // shows the text too.
  const size_t name = screen.find("Text copy # 1", screen.find("Error"));
  ASSERT_NE(name, std::string::npos) << screen;
  EXPECT_NE(screen.find("Input file not selected", name), std::string::npos) << screen;
  ASSERT_TRUE(Session->SendKeys({"Enter"}));
  // The process is gone from the System Table window; its window stays.
  ASSERT_TRUE(Session->WaitForText("Processes:    4")) << Session->Capture();
  EXPECT_NE(Session->Capture().find("Stopped"), std::string::npos) << Session->Capture();
}

TEST_F(CopyE2E, AMissingInputShowsResetError2) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Session->SendKeys({"S-F3"}));
  ASSERT_TRUE(Answer("Enter input text file", Path("missing.txt"))) << Session->Capture();
  ASSERT_TRUE(Answer("Enter output file name", Path("made.txt"))) << Session->Capture();
  ASSERT_TRUE(Session->WaitForText("Reset error : 2")) << Session->Capture();
  ASSERT_TRUE(Session->WaitForText("Error")) << Session->Capture();
  // The output had been made before the input was opened.
  EXPECT_TRUE(std::filesystem::exists(Path("made.txt")));
}

TEST_F(CopyE2E, AltXEndsTheProgramWhileCopiesRunAndAPromptIsOpen) {
  WriteFile(Path("big.bin"), std::string(1 << 20, 'x'));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Session->SendKeys({"S-F4"}));
  ASSERT_TRUE(Answer("Enter input stream file:", Path("big.bin"))) << Session->Capture();
  ASSERT_TRUE(Answer("Enter output stream", Path("copy.bin"))) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"S-F3"}));
  ASSERT_TRUE(Session->WaitForText("Enter input text file")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  ASSERT_TRUE(Session->WaitForText("quorin status 0")) << Session->Capture();
}

TEST_F(CopyE2E, ANameLongerThanTheSystemAllowsIsRefusedAndTheFileItWouldBeCutToIsKept) {
  const std::string existing = Path(std::string(255, 'n'));
  WriteFile(existing, "keep");
  WriteFile(Path("in.txt"), "copied\n");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Session->SendKeys({"S-F4"}));
  ASSERT_TRUE(Answer("Enter input stream file:", Path("in.txt"))) << Session->Capture();
  ASSERT_TRUE(Answer("Enter output stream", existing + "_tail.txt")) << Session->Capture();
  ASSERT_TRUE(Session->WaitForText("Name too long")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"Enter"}));
  ASSERT_TRUE(Session->WaitForText("Enter output stream")) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"Escape"}));
  ASSERT_TRUE(Session->WaitForText("Output stream not selected")) << Session->Capture();
  EXPECT_EQ(ReadFile(existing), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 2);
}

// The input is only read: a file its user may only read copies whole.
TEST_F(CopyE2E, AReadOnlyInputIsStreamCopiedWhole) {
  std::string bytes(3000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  WriteFile(Path("ro.bin"), bytes);
  ASSERT_EQ(::chmod(Path("ro.bin").c_str(), 0444), 0);
  ASSERT_TRUE(Start(true));
  ASSERT_TRUE(Session->SendKeys({"S-F4"}));
  ASSERT_TRUE(Answer("Enter input stream file:", Path("ro.bin"))) << Session->Capture();
  ASSERT_TRUE(Answer("Enter output stream", Path("out.bin"))) << Session->Capture();
  bool same = false;
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end && !same;) {
    same = ReadFile(Path("out.bin")) == bytes;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(same) << Session->Capture();
  EXPECT_EQ(Session->Capture().find("Error"), std::string::npos) << Session->Capture();
}

// A failed open's box gives the system's reason below the copy's own text.
TEST_F(CopyE2E, AFailedOpenShowsTheSystemsReason) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Session->SendKeys({"S-F4"}));
  ASSERT_TRUE(Answer("Enter input stream file:", Path("missing.bin"))) << Session->Capture();
  ASSERT_TRUE(Answer("Enter output stream", "")) << Session->Capture();
  ASSERT_TRUE(Session->WaitForText("StreamInp init error")) << Session->Capture();
  EXPECT_TRUE(Session->WaitForText("No such file or directory")) << Session->Capture();
}

// A text copy whose input FIFO has no writer, or whose output FIFO no
// reader, waits by itself: the clock goes on, the other end arriving later
// lets the pass finish, and Alt-X ends the program while the next pass
// waits again.
struct FifoCase {
  const char* Name;
  bool FifoIsInput;
};

class CopyFifoE2E : public CopyE2E, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(CopyFifoE2E, TheDesktopRunsWhileTheCopyWaitsForTheOtherEnd) {
  const bool input = GetParam().FifoIsInput;
  const std::string fifo = Path("pipe"), file = Path("file.txt"), line = "through the pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  if (!input) WriteFile(file, line + "\n");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(e2e::WaitForClock(*Session)) << Session->Capture();
  ASSERT_TRUE(Session->SendKeys({"S-F3"}));
  ASSERT_TRUE(Answer("Enter input text file", input ? fifo : file)) << Session->Capture();
  ASSERT_TRUE(Answer("Enter output file name", input ? file : fifo)) << Session->Capture();
  // The clock shows a new second while the copy waits.
  const std::string before = e2e::Columns(Session->Capture(), 0, 71, 78);
  bool moved = false;
  for (auto end = std::chrono::steady_clock::now() + 5s; !moved && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(100ms);
    const std::string now = e2e::Columns(Session->Capture(), 0, 71, 78);
    moved = e2e::IsClock(now) && now != before;
  }
  EXPECT_TRUE(moved) << Session->Capture();
  // The other end: the copy holds its own end open by now.
  const int other = ::open(fifo.c_str(), (input ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other, 0);
  std::string got;
  if (input) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::write(other, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(other);
    ASSERT_TRUE(Session->WaitForText(line)) << Session->Capture();
    for (auto end = std::chrono::steady_clock::now() + 5s; got != bytes && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(50ms);
      got = ReadFile(file);
    }
    EXPECT_EQ(got, bytes);
  } else {
    char buf[256];
    for (auto end = std::chrono::steady_clock::now() + 5s;
         got.size() < line.size() + 1 && std::chrono::steady_clock::now() < end;) {
      const ssize_t n = ::read(other, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
      else std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(got.substr(0, line.size() + 1), line + "\n");
  }
  ASSERT_TRUE(Session->SendKeys({"M-x"}));
  EXPECT_TRUE(Session->WaitForText("quorin status 0")) << Session->Capture();
  if (!input) ::close(other);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyFifoE2E,
                         ::testing::Values(FifoCase{"InputWithoutWriter", true}, FifoCase{"OutputWithoutReader", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Names are the locale's bytes: under UTF-8 a name typed with a non-ASCII
// letter opens that file, and an output so named is made with exactly
// those bytes.
TEST_F(CopyE2E, ANameTypedInUtf8OpensAndMakesTheFileOfThatName) {
  const std::string text = "un caf\xc3\xa9 noir\n";
  WriteFile(Path("caf\xc3\xa9.txt"), text);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Session->SendKeys({"S-F3"}));
  ASSERT_TRUE(Answer("Enter input text file", Path("caf\xc3\xa9.txt"))) << Session->Capture();
  ASSERT_TRUE(Answer("Enter output file name", Path("out_caf\xc3\xa9.txt"))) << Session->Capture();
  std::string got;
  for (auto end = std::chrono::steady_clock::now() + 10s; got != text && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(50ms);
    got = ReadFile(Path("out_caf\xc3\xa9.txt"));
  }
  EXPECT_EQ(got, text) << Session->Capture();
  EXPECT_EQ(Session->Capture().find("Error"), std::string::npos) << Session->Capture();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 2);
}

}  // namespace
