// The file service on the simulated machine: each operation's result, the
// prompts, requests of several processes interleaved and served during
// another's prompt, and requests whose requester gave up, was stopped or
// was deleted while they waited in the queue (run under ASan: following
// such a record, or a stream disposed of under it, is caught there).
#include <unistd.h>

#include <cstring>

#include "app/copy_fixture.h"
#include "demos/stream_copy.h"
#include "kernel/mailbox.h"
#include "shell/file_request.h"
#include "shell/safe_file.h"
#include "tv/files/buf_stream.h"
#include "tv/files/text_file.h"

namespace quorin::test {
namespace {

using tv_test::ReadWholeFile;

class FileServiceTest : public CopyTest {};

TEST_F(FileServiceTest, EachOperationAnswersItsResult) {
  const std::string name = Dir / "new.txt";
  Dir.Write("other.txt", "");
  tv::TTextFile f;
  f.Assign(name);
  tv::TBufStream* stream = nullptr;
  std::vector<int> got;
  std::string line = "stale";
  int requestsBeforeDispose = -1, requestsAfterDispose = -1;
  bool streamMade = false, done = false;
  std::function<void()> script = [&] {
    got.push_back(SafeReset(f));                          // 2: no such file
    got.push_back(SafeRewrite(f));                        // 0: made
    got.push_back(SafeWriteLn(f, "line one"));            // 0
    got.push_back(SafeWriteLn(f, "crlf", "\r\n"));        // 0
    got.push_back(SafeClose(f));                          // 0
    got.push_back(SafeClose(f));                          // 103: not open
    got.push_back(SafeReset(f));                          // 0
    got.push_back(SafeReadLn(f, line));                   // 0
    got.push_back(SafeClose(f));                          // 0
    requestsBeforeDispose = CopyApp()->FileRequests;
    got.push_back(SafeStreamDispose(stream));             // 0, nothing posted
    requestsAfterDispose = CopyApp()->FileRequests;
    char buf[8];
    got.push_back(SafeStreamRead(stream, buf, 8));        // 0: no stream
    got.push_back(SafeStreamInit(stream, Dir / "missing", tv::stOpen, 1024));  // stInitError
    streamMade = stream != nullptr;
    got.push_back(SafeStreamDispose(stream));             // 0
    got.push_back(SafeSameFile(name, Dir / "link"));      // 1: a hard link
    got.push_back(SafeSameFile(name, Dir.Path() + "/./new.txt"));  // 1: another spelling
    got.push_back(SafeSameFile(name, Dir / "other.txt"));  // 0
    got.push_back(SafeSameFile(name, Dir / "missing"));   // 0
    done = true;
  };
  ASSERT_NE(StartScript("Requester", &script), nullptr);
  // The hard link appears once the file exists: made when the requester
  // has closed it the first time.
  CopyApp()->BeforeFileRequest = [&](tv::TEvent& e) {
    if (e.Message.Command == cmFileSame && ::access((Dir / "link").c_str(), F_OK) != 0)
      ::link(name.c_str(), (Dir / "link").c_str());
    return true;
  };
  ASSERT_TRUE(RunUntil([&] { return done; })) << ::testing::PrintToString(got);
  EXPECT_EQ(got, (std::vector<int>{2, 0, 0, 0, 0, 103, 0, 0, 0, 0, 0, tv::stInitError, 0, 1, 1, 0, 0}));
  EXPECT_EQ(line, "line one");
  EXPECT_EQ(ReadWholeFile(name), "line one\ncrlf\r\n");
  EXPECT_EQ(requestsAfterDispose, requestsBeforeDispose);
  EXPECT_TRUE(streamMade);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(PendingRequests(), 0);

  // In the UI context the calls answer their failure at once and post
  // nothing: the UI context cannot wait for itself.
  const int requests = CopyApp()->FileRequests;
  EXPECT_EQ(SafeReset(f), kNoReply);
  EXPECT_EQ(AskMessage("x", 0), tv::cmCancel);
  Pump(3);
  EXPECT_EQ(CopyApp()->FileRequests, requests);
}

TEST_F(FileServiceTest, CancelLeavesTheNameAloneAndAChosenFileGivesItsFullName) {
  std::string name = "keep*.txt";
  std::vector<uint16_t> got;
  std::vector<std::string> names;
  bool done = false;
  std::function<void()> script = [&] {
    got.push_back(AskFileName(name, "Title", "~N~ame", tv::fdOpenButton, 1));
    names.push_back(name);
    name = "*.*";
    got.push_back(AskFileName(name, "Title", "~N~ame", tv::fdOpenButton, 1));
    names.push_back(name);
    done = true;
  };
  Answers = {"\x1b", Dir / "chosen.txt"};
  ASSERT_NE(StartScript("Asker", &script), nullptr);
  ASSERT_TRUE(RunUntil([&] { return done; }));
  EXPECT_EQ(got, (std::vector<uint16_t>{tv::cmCancel, tv::cmFileOpen}));
  EXPECT_EQ(names, (std::vector<std::string>{"keep*.txt", Dir / "chosen.txt"}));
}

// Two readers whose requests wait in the queue at the same time each get
// their own file's lines.
TEST_F(FileServiceTest, InterleavedRequestsOfTwoProcessesNeverCross) {
  std::string a, b;
  for (int i = 0; i < 40; ++i) {
    a += "A" + std::to_string(i) + "\n";
    b += "B" + std::to_string(i) + "\n";
  }
  Dir.Write("a.txt", a);
  Dir.Write("b.txt", b);
  struct TReader {
    tv::TTextFile File;
    std::string Line, Read;
    bool Done = false;
  } readers[2];
  readers[0].File.Assign(Dir / "a.txt");
  readers[1].File.Assign(Dir / "b.txt");
  std::function<void()> scripts[2];
  for (int i = 0; i < 2; ++i) {
    scripts[i] = [r = &readers[i]] {
      if (SafeReset(r->File) != 0) return;
      while (!r->File.Eof()) {
        if (SafeReadLn(r->File, r->Line) != 0) return;
        r->Read += r->Line + "\n";
      }
      SafeClose(r->File);
      r->Done = true;
    };
  }
  int mostQueued = 0;
  CopyApp()->BeforeFileRequest = [&](tv::TEvent&) {
    mostQueued = std::max(mostQueued, PendingRequests());
    return true;
  };
  ASSERT_NE(StartScript("Reader A", &scripts[0]), nullptr);
  ASSERT_NE(StartScript("Reader B", &scripts[1]), nullptr);
  ASSERT_TRUE(RunUntil([&] { return readers[0].Done && readers[1].Done; }));
  EXPECT_EQ(readers[0].Read, a);
  EXPECT_EQ(readers[1].Read, b);
  EXPECT_EQ(mostQueued, 2);
}

TEST_F(FileServiceTest, FileRequestsAreServedWhileAnotherProcessesPromptIsOpen) {
  std::string name = "*.*";
  uint16_t asked = 0;
  bool askDone = false, writeDone = false, promptOpenWhenWritten = false;
  tv::TTextFile f;
  f.Assign(Dir / "out.txt");
  std::function<void()> ask = [&] {
    asked = AskFileName(name, "Title", "~N~ame", tv::fdOpenButton, 1);
    askDone = true;
  };
  std::function<void()> write = [&] {
    // Begins once the other's dialog is open.
    while (dynamic_cast<tv::TFileDialog*>(App->TopView()) == nullptr) Sleep(10);
    SafeRewrite(f);
    for (int i = 0; i < 20; ++i) SafeWriteLn(f, std::to_string(i));
    SafeClose(f);
    promptOpenWhenWritten = dynamic_cast<tv::TFileDialog*>(App->TopView()) != nullptr;
    writeDone = true;
    Answers.push_back("\x1b");
  };
  HoldPrompts = true;
  ASSERT_NE(StartScript("Asker", &ask), nullptr);
  ASSERT_NE(StartScript("Writer", &write), nullptr);
  ASSERT_TRUE(RunUntil([&] { return askDone && writeDone; }));
  EXPECT_TRUE(promptOpenWhenWritten);
  EXPECT_EQ(asked, tv::cmCancel);
  const std::string written = ReadWholeFile(Dir / "out.txt");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 20);
}

// The requester gives up after 2000 ms while its request is held back; the
// held event, served afterwards, must neither write the abandoned line nor
// leave a reply in the mailbox, and the next request works.
TEST_F(FileServiceTest, ARequestItsRequesterGaveUpOnIsNeverCarriedOut) {
  tv::TTextFile f;
  f.Assign(Dir / "out.txt");
  std::vector<int> got;
  bool done = false;
  uint16_t left = 0xFFFF;
  std::function<void()> script = [&] {
    got.push_back(SafeRewrite(f));
    got.push_back(SafeWriteLn(f, "abandoned"));
    got.push_back(SafeWriteLn(f, "second"));
    got.push_back(SafeClose(f));
    left = GetCurrentProcess()->MailBox->Count();
    done = true;
  };
  std::vector<tv::TEvent> held;
  CopyApp()->BeforeFileRequest = [&](tv::TEvent& e) {
    if (e.Message.Command == cmFileWriteLn && held.empty()) {
      held.push_back(e);
      return false;
    }
    if (e.Message.Command == cmFileWriteLn) {
      // The abandoned event reaches the service first.
      tv::TEvent stale = held.front();
      CopyApp()->TDemoApp::HandleFileRequest(stale);
    }
    return true;
  };
  ASSERT_NE(StartScript("Quitter", &script), nullptr);
  ASSERT_TRUE(RunUntil([&] { return done; }, 10000));
  EXPECT_EQ(got, (std::vector<int>{0, kNoReply, 0, 0}));
  EXPECT_EQ(ReadWholeFile(Dir / "out.txt"), "second\n");
  EXPECT_EQ(left, 0);
  EXPECT_EQ(PendingRequests(), 0);
}

// Requests still queued when their requester is deleted or stopped from
// the UI context: the record was on a stack that is gone, the stream was
// disposed of, the name variable belonged to the deleted process.
TEST_F(FileServiceTest, RequestsOfDeletedOrStoppedRequestersAreDroppedUnserved) {
  // Deleted while a write waits.
  {
    tv::TTextFile f;
    f.Assign(Dir / "deleted.txt");
    std::function<void()> script = [&] {
      SafeRewrite(f);
      SafeWriteLn(f, "never");
    };
    CopyApp()->BeforeFileRequest = [&](tv::TEvent& e) {
      if (e.Message.Command == cmFileWriteLn) DeleteProcess("Doomed");
      return true;
    };
    ASSERT_NE(StartScript("Doomed", &script), nullptr);
    ASSERT_TRUE(RunUntil([] { return !Registered("Doomed"); }));
    Pump(5);
    f.Close();
    EXPECT_EQ(ReadWholeFile(Dir / "deleted.txt"), "");
  }
  // A stream copy stopped while a write on its output stream waits.
  {
    std::function<void()> script = [&] {
      auto& self = *static_cast<TStreamCopyProcess*>(GetCurrentProcess());
      SafeStreamInit(self.OutStream, Dir / "stopped.bin", tv::stCreate, 1024);
      SafeStreamWrite(self.OutStream, "never", 5);
    };
    CopyApp()->BeforeFileRequest = [&](tv::TEvent& e) {
      if (e.Message.Command == cmStreamWrite) StopProcess("Stopped");
      return true;
    };
    auto* p = StartScript<TStreamCopyProcess>("Stopped", &script);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(RunUntil([&] { TSwitchLocked l; return (p->State & psRunMask) == psPassive; }));
    Pump(5);
    EXPECT_EQ(p->OutStream, nullptr);
    EXPECT_EQ(ReadWholeFile(Dir / "stopped.bin"), "");
    DeleteProcess("Stopped");
  }
  // Deleted while its prompt is open: the chosen name has nowhere to go.
  {
    bool deleted = false;
    std::function<void()> script = [&] {
      auto& self = *static_cast<TStreamCopyProcess*>(GetCurrentProcess());
      self.InName = "*.*";
      AskFileName(self.InName, "Title", "~N~ame", tv::fdOpenButton, 1);
    };
    CopyApp()->BeforeFileRequest = nullptr;
    CopyApp()->WhenIdle = [&] {
      if (!deleted && dynamic_cast<tv::TFileDialog*>(App->TopView()) != nullptr) {
        DeleteProcess("Asker");
        deleted = true;
        Answers.push_back(Dir / "chosen.txt");
      }
      AnswerPrompts();
    };
    ASSERT_NE(StartScript<TStreamCopyProcess>("Asker", &script), nullptr);
    ASSERT_TRUE(RunUntil([&] { return deleted && Answers.empty() && App->TopView() == App.get(); }));
    Pump(5);
  }
  EXPECT_EQ(PendingRequests(), 0);
}

}  // namespace
}  // namespace quorin::test
