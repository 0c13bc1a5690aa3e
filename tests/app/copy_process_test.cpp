// The text copy and stream copy processes on the simulated machine, with
// their prompts answered by the fixture: what they copy (byte for byte),
// what their windows show, each failure's message box, stopping, deleting
// and restarting from the UI context and from a process, the priority put
// back after a pass, and the progress bar.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "app/copy_fixture.h"
#include "demos/copy_failure.h"
#include "demos/copy_progress_dialog.h"
#include "demos/stream_copy.h"
#include "demos/text_copy.h"
#include "kernel/control.h"
#include "shell/file_request.h"

namespace quorin::test {
namespace {

using tv_test::ReadWholeFile;

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 511) & 0xFF);
  return s;
}

class CopyProcessTest : public CopyTest {
 protected:
  std::string StartText() {
    Command(cmTextCopy);
    return "Text copy # " + std::to_string(TextCopyCount);
  }
  std::string StartStream() {
    Command(cmStreamCopy);
    return "Stream copy # " + std::to_string(StreamCopyCount);
  }
  TCopyProgressDialog* Progress(const std::string& name) const {
    for (int i = 0; i < App->Desktop->Count(); ++i)
      if (auto* d = dynamic_cast<TCopyProgressDialog*>(App->Desktop->At(i)); d != nullptr && d->Title == name)
        return d;
    return nullptr;
  }
  template <class P>
  static P* Process(const std::string& name) {
    TSwitchLocked locked;
    return dynamic_cast<P*>(FindProcess(name.c_str()));
  }
  // Whether the copy of that name has both its files (or streams) open.
  static bool FilesOpen(const std::string& name, bool stream) {
    if (stream) {
      auto* p = Process<TStreamCopyProcess>(name);
      return p != nullptr && p->OutStream != nullptr && p->InStream != nullptr;
    }
    auto* p = Process<TTextCopyProcess>(name);
    return p != nullptr && p->InFile != nullptr && p->OutFile != nullptr;
  }
  static std::string FullBar() { return std::string(40, char(0xDB)); }
  // Until the stream copy has finished a pass whose output equals want.
  bool StreamPassDone(const std::string& name, const std::string& out, const std::string& want) {
    // Two requests a block, one served a turn.
    const int limitMs = 20000 + int(want.size() / 512) * 2 * 10 * 2;
    return RunUntil([&] {
      auto* p = Process<TStreamCopyProcess>(name);
      return p != nullptr && p->OutStream == nullptr && p->InStream == nullptr &&
             ::access(out.c_str(), F_OK) == 0 && ReadWholeFile(out) == want;
    }, limitMs);
  }
  static int Count(const std::vector<std::string>& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
  }
};

TEST_F(CopyProcessTest, ThreeTextCopiesOpenTheirWindowsTwoCellsApart) {
  TextCopyBounds = tv::TRect(0, 0, 38, 10);
  for (int i = 1; i <= 3; ++i) {
    const std::string name = StartText();
    TTermWindow* w = Term(name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Origin, (tv::TPoint{short(2 * i), short(2 * i)}));
    EXPECT_EQ(w->Size, (tv::TPoint{38, 10}));
    EXPECT_EQ(PriorityOf(name.c_str()), 210);
  }
}

// CR LF, a lone CR, NUL and high bytes, a line over 255 characters and a
// last line without an end: the output is the input; the window shows each
// line, the long one cut to 255 characters.
TEST_F(CopyProcessTest, TextCopyWritesTheInputByteForByteAndShowsEachLine) {
  const std::string longLine(300, 'L');
  const std::string input = "one\r\ntwo\n" + std::string("n\0l\xb0\r", 5) + "\n" + longLine + "\nlast";
  Answers = {Dir.Write("in.txt", input), Dir / "out.txt"};
  const std::string name = StartText();
  ASSERT_TRUE(RunUntil([&] { return Count(Lines(Term(name)), "Suspended") >= 2; }));
  EXPECT_TRUE(ReadWholeFile(Dir / "out.txt") == input);
  const std::vector<std::string> lines = Lines(Term(name));
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
            (std::vector<std::string>{"Suspended", "one", "two", std::string("n\0l\xb0", 4), longLine.substr(0, 255),
                                      "last", "Suspended"}));
  EXPECT_TRUE(Boxes.empty());
}

// A 100,000-character line, and names with blanks and a byte above 127.
TEST_F(CopyProcessTest, TextCopyOfAHugeLineBetweenOddlyNamedFilesLosesNothing) {
  const std::string input = std::string(100000, 'q') + "\nend\n";
  Answers = {Dir.Write("in put \xe9.txt", input), Dir / "out put \xe9.txt"};
  const std::string name = StartText();
  // The terminal keeps its last 512 bytes: the first "Suspended" is gone
  // once the long line has been shown.
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<std::string> lines = Lines(Term(name));
    return !lines.empty() && lines.back() == "Suspended" && Count(lines, "end") == 1;
  }));
  EXPECT_TRUE(ReadWholeFile(Dir / "out put \xe9.txt") == input);
  const std::vector<std::string> lines = Lines(Term(name));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "end");
  // Each piece of the line shows as one cut to 255 characters.
  EXPECT_GE(Count(lines, std::string(255, 'q')), 1);
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(CopyProcessTest, TextCopyToNulShowsItsLinesAndWritesNothing) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // The output prompt offers "NUL": Enter takes it.
  Answers = {Dir.Write("in.txt", "alpha\nbeta\n"), ""};
  const std::string name = StartText();
  ASSERT_TRUE(RunUntil([&] { return Count(Lines(Term(name)), "Suspended") >= 2; }));
  EXPECT_EQ(Count(Lines(Term(name)), "alpha"), 1);
  EXPECT_EQ(Count(Lines(Term(name)), "beta"), 1);
  EXPECT_NE(::access((std::string(cwd) + "/NUL").c_str(), F_OK), 0);
}

// Every failure: the text in the window (text copy), an error box with the
// process name above it, the process gone, the window still there, its
// files closed.
TEST_F(CopyProcessTest, EachFailureShowsItsBoxAndEndsTheCopyWithItsFilesClosed) {
  const std::string big(10000, 'b');
  Dir.Write("in.txt", "some text\n");
  Dir.Write("big.txt", big + "\n" + big + "\n");
  ASSERT_EQ(::symlink((Dir / "in.txt").c_str(), (Dir / "alias.txt").c_str()), 0);
  struct TCase {
    bool Stream;
    std::vector<std::string> Answers;
    std::string Text;
    std::string Reason = "";
  };
  const TCase cases[] = {
      {false, {"\x1b"}, "Input file not selected"},
      {false, {Dir / "in.txt", "\x1b"}, "Output file not selected"},
      {false, {Dir / "missing.txt", Dir / "out1.txt"}, "Reset error : 2", "No such file or directory"},
      {false, {Dir / "big.txt", "/dev/full"}, "Writeln error"},
      // Smaller than the file's buffer: the failure shows when the output
      // is closed at the end of the pass.
      {false, {Dir / "in.txt", "/dev/full"}, "Writeln error"},
      {false, {Dir / "in.txt", Dir / "alias.txt"}, std::string(kSameFileText)},
      {true, {"\x1b"}, "Stream file not selected"},
      {true, {Dir / "in.txt", "\x1b"}, "Output stream not selected"},
      {true, {Dir / "missing.txt", Dir / "out3.bin"}, "StreamInp init error", "No such file or directory"},
      {true, {Dir / "big.txt", "/dev/full"}, "StreamOut write error", "No space left on device"},
      // Smaller than the stream's buffer: the failure shows when the
      // output is written out at the end of the pass.
      {true, {Dir / "in.txt", "/dev/full"}, "StreamOut write error"},
      {true, {Dir / "alias.txt", Dir / "in.txt"}, std::string(kSameFileText)},
  };
  const int descriptors = OpenDescriptors();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text + " " + c.Answers.front());
    Boxes.clear();
    Answers.assign(c.Answers.begin(), c.Answers.end());
    const std::string name = c.Stream ? StartStream() : StartText();
    ASSERT_TRUE(RunUntil([&] { return !Registered(name); }));
    EXPECT_EQ(Boxes, (std::vector<std::string>{FailureBox(name, c.Text, c.Reason)}));
    if (c.Stream) {
      ASSERT_NE(Progress(name), nullptr);
    } else {
      ASSERT_NE(Term(name), nullptr);
      const std::vector<std::string> lines = Lines(Term(name));
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], c.Text);
      EXPECT_EQ(lines.back(), "Stopped");
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
  // The missing input failed after its output had been made.
  EXPECT_EQ(ReadWholeFile(Dir / "out1.txt"), "");
  // The refused same file was not touched.
  EXPECT_EQ(ReadWholeFile(Dir / "in.txt"), "some text\n");
}

// The file dialog goes into a directory rather than choose it, so a
// directory meets a copy only when it takes a file's place between passes.
TEST_F(CopyProcessTest, AFileReplacedOrDeletedBetweenPassesEndsTheCopyWithItsBox) {
  struct TCase {
    bool Stream;
    bool Output;     // the output is replaced, else the input
    bool Directory;  // by a directory, else just deleted
    std::string Text;
    std::string Reason;
  };
  const TCase cases[] = {
      {false, false, true, "Reset error : 21", "Is a directory"},
      {false, false, false, "Reset error : 2", "No such file or directory"},
      {false, true, true, "Rewrite error : 21", "Is a directory"},
      {true, false, true, "StreamInp init error", "Is a directory"},
      {true, false, false, "StreamInp init error", "No such file or directory"},
      {true, true, true, "StreamOut init error", "Is a directory"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string in = Dir.Write("in" + std::to_string(++n), "text\n");
    const std::string out = Dir / ("out" + std::to_string(n));
    Answers = {in, out};
    Boxes.clear();
    const std::string name = c.Stream ? StartStream() : StartText();
    ASSERT_TRUE(RunUntil([&] { return ::access(out.c_str(), F_OK) == 0 && ReadWholeFile(out) == "text\n"; }));
    const std::string& victim = c.Output ? out : in;
    ASSERT_EQ(::unlink(victim.c_str()), 0);
    if (c.Directory) {
      ASSERT_EQ(::mkdir(victim.c_str(), 0755), 0);
    }
    ASSERT_TRUE(RunUntil([&] { return !Registered(name); }));
    EXPECT_EQ(Boxes, (std::vector<std::string>{FailureBox(name, c.Text, c.Reason)}));
  }
}

// Input cut short in the middle of a pass: the pass copies what there was,
// the next pass copies the new content, nothing is reported.
TEST_F(CopyProcessTest, AnInputTruncatedDuringAPassIsCopiedAsItIsNow) {
  const std::string in = Dir.Write("in.bin", Bytes(300000));
  const std::string out = Dir / "out.bin";
  Answers = {in, out};
  const std::string name = StartStream();
  ASSERT_TRUE(RunUntil([&] {
    TCopyProgressDialog* d = Progress(name);
    return d != nullptr && d->Position > 100000;
  }));
  ASSERT_EQ(::truncate(in.c_str(), 1000), 0);
  ASSERT_TRUE(StreamPassDone(name, out, Bytes(1000)));
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Progress(name)->BarText->Text, FullBar());
}

TEST_F(CopyProcessTest, StreamCopyIsByteExactForEveryLengthAndFillsTheBar) {
  // 3149 and 102368: lengths whose last block falls short of a redraw step,
  // so only the end of the pass draws the bar full.
  for (size_t size : {size_t(0), size_t(1), size_t(511), size_t(512), size_t(513), size_t(1024), size_t(3149),
                      size_t(20480), size_t(102368), size_t(1 << 20) + 7}) {
    SCOPED_TRACE(size);
    const std::string input = Bytes(size);
    const std::string in = Dir.Write("in" + std::to_string(size), input);
    const std::string out = Dir / ("out" + std::to_string(size));
    Answers = {in, out};
    const std::string name = StartStream();
    ASSERT_TRUE(StreamPassDone(name, out, input));
    TCopyProgressDialog* d = Progress(name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Total, int64_t(size));
    EXPECT_EQ(d->BarText->Text, FullBar());
    EXPECT_EQ(d->FileText->Text, "\x03" + in);
    EXPECT_TRUE(Boxes.empty());
    d->Close();
    EXPECT_FALSE(Registered(name));
  }
}

TEST_F(CopyProcessTest, BarFillsByBlocksAndAnEmptyInputShowsFull) {
  TCopyProgressDialog d("Bar", 1, "nobody");
  auto cells = [&] { return std::count(d.BarText->Text.begin(), d.BarText->Text.end(), char(0xDB)); };
  d.StartProgress(20480, "f");
  EXPECT_EQ(d.Step, 512);
  EXPECT_EQ(cells(), 0);
  EXPECT_EQ(d.BarString(), std::string(40, char(0xB0)));
  for (int block = 1; block <= 40; ++block) {
    d.AdvanceProgress(512);
    // Redrawn after every block: the text follows BarString at once.
    EXPECT_EQ(d.BarText->Text, d.BarString()) << block;
    if (block == 20) {
      EXPECT_EQ(cells(), 20);
    }
  }
  EXPECT_EQ(d.BarText->Text, FullBar());
  d.StartProgress(0, "empty");
  EXPECT_EQ(d.BarText->Text, FullBar());
  EXPECT_EQ(d.FileText->Text, "\x03" "f");
  // Far beyond 32 bits: no overflow, no bar past its end.
  d.StartProgress(int64_t(1) << 40, "f");
  d.Position = (int64_t(1) << 39);
  EXPECT_EQ(d.BarString().substr(0, 20), std::string(20, char(0xDB)));
  EXPECT_EQ(d.BarString()[20], char(0xB0));
}

// Stop and Delete from the UI context close the files directly; a process
// that stops a copy closes them through the file service. A stopped copy
// stays stopped when restarted.
TEST_F(CopyProcessTest, StopAndDeleteFromEitherSideCloseTheFilesAndRestartChangesNothing) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string in = Dir.Write("in.txt", text);
  const std::string blob = Dir.Write("blob.bin", Bytes(200000));
  const int descriptors = OpenDescriptors();
  auto stopped = [](const std::string& name) {
    TSwitchLocked locked;
    TProcess* p = FindProcess(name.c_str());
    return p != nullptr && (p->State & psRunMask) == psPassive;
  };
  // Each case: the copy kind and who stops it.
  for (const bool stream : {false, true}) {
    // Stopped by the UI context, by a process through the file service, and
    // by a process without a mailbox (which closes them directly).
    for (const uint16_t stopperBox : {uint16_t(0xFFFF), uint16_t(8), uint16_t(0)}) {
      const bool fromProcess = stopperBox != 0xFFFF;
      SCOPED_TRACE(std::string(stream ? "stream" : "text") + " stopped by " +
                   (fromProcess ? "a process with a mailbox of " + std::to_string(stopperBox) : "the UI"));
      Answers = {stream ? blob : in, Dir / "out"};
      const std::string name = stream ? StartStream() : StartText();
      ASSERT_TRUE(RunUntil([&] { return FilesOpen(name, stream); }));
      std::function<void()> script = [&] { StopProcess(name.c_str()); };
      if (fromProcess) {
        ASSERT_NE(StartScript("Stopper", &script, stopperBox), nullptr);
        ASSERT_TRUE(RunUntil([&] { return stopped(name); }));
      } else {
        StopProcess(name.c_str());
      }
      ASSERT_TRUE(stopped(name));
      Pump(20);
      EXPECT_EQ(OpenDescriptors(), descriptors);
      if (stream) {
        auto* p = Process<TStreamCopyProcess>(name);
        EXPECT_EQ(p->InStream, nullptr);
        EXPECT_EQ(p->OutStream, nullptr);
      } else {
        auto* p = Process<TTextCopyProcess>(name);
        EXPECT_EQ(p->InFile, nullptr);
        EXPECT_FALSE(p->Input.IsOpen());
        EXPECT_FALSE(p->Output.IsOpen());
        EXPECT_EQ(Lines(Term(name)).back(), "Stopped");
      }
      RestartProcess(name.c_str());
      Pump(50);
      EXPECT_TRUE(stopped(name));
      DeleteProcess(name.c_str());
      EXPECT_FALSE(Registered(name));
      if (fromProcess) DeleteProcess("Stopper");
      Pump(5);
    }
  }
  // Deleted from the UI context in the middle of a pass.
  for (const bool stream : {false, true}) {
    Answers = {stream ? blob : in, Dir / "out"};
    const std::string name = stream ? StartStream() : StartText();
    ASSERT_TRUE(RunUntil([&] {
      auto* p = Process<TProcess>(name);
      auto* s = dynamic_cast<TStreamCopyProcess*>(p);
      auto* t = dynamic_cast<TTextCopyProcess*>(p);
      return (s != nullptr && s->OutStream != nullptr) || (t != nullptr && t->OutFile != nullptr);
    }));
    Pump(30);
    DeleteProcess(name.c_str());
    Pump(30);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    if (!stream) {
      EXPECT_EQ(Lines(Term(name)).back(), "Stopped");
    }
  }
}

// A process deletes a copy and waits while the copy's files are closed
// through the file service; meanwhile the UI context deletes the same copy,
// by name or by closing its window or dialog. That second delete is refused
// and the first completes: the copy is destroyed once, its files closed,
// and nothing touches it (or its closed window) after it is gone.
TEST_F(CopyProcessTest, ACopyDeletedByAProcessIsNotDeletedAgainByTheUiWhileItsFilesClose) {
  const std::string in = Dir.Write("in.txt", std::string(300, 'x') + "\n");
  const std::string blob = Dir.Write("blob.bin", Bytes(200000));
  const int descriptors = OpenDescriptors();
  for (const bool stream : {false, true}) {
    for (const bool byClosing : {false, true}) {
      SCOPED_TRACE(std::string(stream ? "stream" : "text") + (byClosing ? ", view closed" : ", deleted by name"));
      Answers = {stream ? blob : in, Dir / "out"};
      const std::string name = stream ? StartStream() : StartText();
      ASSERT_TRUE(RunUntil([&] { return FilesOpen(name, stream); }));
      KernelResult first = krBoxEmpty;
      bool firstDone = false;
      std::function<void()> script = [&] {
        first = DeleteProcess(name.c_str());
        firstDone = true;
      };
      TProcess* deleter = StartScript("Deleter", &script);
      ASSERT_NE(deleter, nullptr);
      KernelResult second = krBoxEmpty;
      bool secondTried = false;
      CopyApp()->BeforeFileRequest = [&](tv::TEvent& e) {
        if (secondTried || static_cast<TRequestHeader*>(e.Message.InfoPtr)->Requester != deleter) return true;
        secondTried = true;
        if (!byClosing) {
          second = DeleteProcess(name.c_str());
        } else if (tv::TWindow* view = stream ? static_cast<tv::TWindow*>(Progress(name)) : Term(name)) {
          view->Close();
        }
        return true;
      };
      ASSERT_TRUE(RunUntil([&] { return firstDone; }));
      CopyApp()->BeforeFileRequest = nullptr;
      EXPECT_TRUE(secondTried);
      EXPECT_EQ(first, krOk);
      EXPECT_FALSE(Registered(name));
      Pump(5);
      EXPECT_EQ(OpenDescriptors(), descriptors);
      tv::TWindow* view = stream ? static_cast<tv::TWindow*>(Progress(name)) : Term(name);
      if (byClosing) {
        EXPECT_EQ(view, nullptr);
      } else {
        EXPECT_EQ(second, krProcessNotFound);
        ASSERT_NE(view, nullptr);
        if (!stream) {
          EXPECT_EQ(Lines(Term(name)).back(), "Stopped");
        }
        view->Close();
      }
      DeleteProcess("Deleter");
      Pump(5);
    }
  }
}

TEST_F(CopyProcessTest, EachPassPutsThePriorityBack) {
  Answers = {Dir.Write("in.txt", "x\n"), ""};
  const std::string name = StartText();
  ASSERT_TRUE(RunUntil([&] { return Count(Lines(Term(name)), "Suspended") >= 2; }));
  SetPriority(name.c_str(), 300);
  EXPECT_EQ(PriorityOf(name.c_str()), 300);
  ASSERT_TRUE(RunUntil([&] { return Count(Lines(Term(name)), "Suspended") >= 3; }));
  EXPECT_EQ(PriorityOf(name.c_str()), 210);
}


// The dialog's buttons and the Actions commands while it is focused: Lock,
// Unlock, Suspend (15 s) and Resume act on its copy; Stop and Restart are
// not its business and pass on, so they do nothing; Delete closes it and
// deletes the copy.
TEST_F(CopyProcessTest, TheProgressDialogActsOnItsCopyByName) {
  Answers = {Dir.Write("in.bin", Bytes(1000)), ""};
  const std::string name = StartStream();
  ASSERT_TRUE(RunUntil([&] { return Prompts == 2 && App->TopView() == App.get(); }));
  TCopyProgressDialog* d = Progress(name);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->Flags & tv::wfClose);
  auto field = [&](auto TProcess::*f) {
    TSwitchLocked locked;
    return int(FindProcess(name.c_str())->*f);
  };
  d->Select();
  Command(cmLock);
  EXPECT_EQ(field(&TProcess::LockCount), 1);
  Command(cmUnlock);
  EXPECT_EQ(field(&TProcess::LockCount), 0);
  Command(cmStop);
  EXPECT_EQ(field(&TProcess::State) & psRunMask, psActive);
  Command(cmSuspend);
  {
    TSwitchLocked locked;
    EXPECT_EQ(FindProcess(name.c_str())->Delay, MsToTicks(15000));
  }
  Command(cmResume);
  {
    TSwitchLocked locked;
    EXPECT_EQ(FindProcess(name.c_str())->Delay, 0);
  }
  Command(cmDelete);
  EXPECT_EQ(Progress(name), nullptr);
  EXPECT_FALSE(Registered(name));
}

// Alt-X while copies run and while a copy's prompt is open: the prompt gives
// way, the program ends, every file is closed (and, under ASan, nothing
// leaks).
TEST_F(CopyProcessTest, AltXEndsTheProgramWhileCopiesRunAndAPromptIsOpen) {
  const int descriptors = OpenDescriptors();
  Answers = {Dir.Write("in.bin", Bytes(400000)), Dir / "out.bin"};
  const std::string stream = StartStream();
  ASSERT_TRUE(RunUntil([&] {
    auto* p = Process<TStreamCopyProcess>(stream);
    return p != nullptr && p->OutStream != nullptr;
  }));
  Answers = {Dir.Write("in.txt", "text\n"), Dir / "out.txt"};
  StartText();
  ASSERT_TRUE(RunUntil([&] { return Prompts >= 4; }));
  HoldPrompts = true;
  StartText();
  bool quitSent = false;
  CopyApp()->WhenIdle = [&] {
    if (!quitSent && dynamic_cast<tv::TFileDialog*>(App->TopView()) != nullptr) {
      Screen.PushKey(tv::kbAltX);
      quitSent = true;
    }
  };
  App->Run();
  EXPECT_TRUE(quitSent);
  App.reset();
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
}  // namespace quorin::test
