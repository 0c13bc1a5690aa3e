// The terminal view and its output channel: the buffer pushes out the oldest
// lines whole and the screen follows the newest, scroll bars show and move
// the view, and the channel reports every misuse and a lost device so that
// the writer can bind it afresh.
#include "tv/terminal.h"

#include "tests/tv/widget_fixture.h"
#include "tv/scroll_bar.h"
#include "tv/files/text_file.h"

namespace tv::test {
namespace {

constexpr size_t kBufSize = 512;

// A window at desktop (0,0)-(30,8) with a terminal over its interior: 28
// columns, 6 rows, on screen rows 2..7 from column 1.
class TerminalTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Window = AddWindow(TRect(0, 0, 30, 8), "Term");
    HBar = Window->StandardScrollBar(sbHorizontal | sbHandleKeyboard);
    VBar = Window->StandardScrollBar(sbVertical | sbHandleKeyboard);
    TRect r = Window->GetExtent();
    r.Grow(-1, -1);
    Terminal = new TTerminal(r, HBar, VBar, kBufSize);
    Window->Insert(Terminal);
    Out.Assign(Terminal);
    EXPECT_EQ(Out.Rewrite(), ioOk);
  }
  std::string TermRow(int y) {
    Show();
    std::string s = Row(2 + y).substr(1, 28);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // "line 007": 8 characters for 0..999.
  static std::string Numbered(int i) {
    std::string n = std::to_string(i);
    return "line " + std::string(3 - n.size(), '0') + n;
  }
  TWindow* Window = nullptr;
  TScrollBar* HBar = nullptr;
  TScrollBar* VBar = nullptr;
  TTerminal* Terminal = nullptr;
  TOutputChannel Out;
};

TEST_F(TerminalTest, OverflowPushesOutTheOldestWholeLinesAndShowsTheNewest) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Out.WriteLine(Numbered(i)), ioOk);
  std::string_view kept = Terminal->Contents();
  EXPECT_LE(kept.size(), kBufSize);
  // Whole lines of 9 bytes: 56 fit in 512, the newest ones.
  EXPECT_EQ(kept.size(), 56u * 9);
  EXPECT_EQ(kept.substr(0, 9), Numbered(44) + "\n");
  EXPECT_EQ(kept.substr(kept.size() - 9), Numbered(99) + "\n");
  EXPECT_EQ(Terminal->LineCount(), 57);  // and the empty line being written
  EXPECT_EQ(TermRow(0), Numbered(95));
  EXPECT_EQ(TermRow(4), Numbered(99));
  EXPECT_EQ(TermRow(5), "");
  EXPECT_EQ(Driver->CursorWhere(), (TPoint{1, 7}));
  EXPECT_EQ(VBar->Max, 51);
  EXPECT_EQ(VBar->Value, 51);
}

TEST_F(TerminalTest, PartialLinesJoinAndCarriageReturnsAreDropped) {
  Out.Write("abc");
  Out.Write("def\r\n");
  Out.WriteLine("ghi\r");
  Out.Write("jk");
  EXPECT_EQ(Terminal->Contents(), "abcdef\nghi\njk");
  EXPECT_EQ(TermRow(0), "abcdef");
  EXPECT_EQ(TermRow(2), "jk");
  EXPECT_EQ(Driver->CursorWhere(), (TPoint{3, 4}));
}

TEST_F(TerminalTest, TextLongerThanTheBufferKeepsItsEnd) {
  std::string big;
  for (int i = 0; i < 600; ++i) big += char('a' + i % 26);
  Out.Write("old line\n");
  Out.WriteLine(big);
  std::string_view kept = Terminal->Contents();
  ASSERT_EQ(kept.size(), kBufSize);
  EXPECT_EQ(kept.back(), '\n');
  EXPECT_EQ(kept.substr(0, kBufSize - 1), std::string_view(big).substr(big.size() - (kBufSize - 1)));
  // The long line is scrolled to with the horizontal bar.
  EXPECT_EQ(HBar->Max, int(kBufSize - 1) - 28);
  HBar->SetValue(HBar->Max);
  EXPECT_EQ(TermRow(0), std::string_view(big).substr(big.size() - 28));
}

TEST_F(TerminalTest, ScrollingBackShowsOlderLines) {
  for (int i = 0; i < 20; ++i) Out.WriteLine(Numbered(i));
  ASSERT_EQ(VBar->Value, 15);
  Keys({kbPgUp});  // the terminal leaves it, the bar takes it
  Pump();
  EXPECT_EQ(VBar->Value, 10);
  EXPECT_EQ(TermRow(0), Numbered(10));
  VBar->SetValue(0);
  EXPECT_EQ(TermRow(0), Numbered(0));
  Out.WriteLine("new");  // a write goes back to the newest line
  EXPECT_EQ(TermRow(4), "new");
}

TEST_F(TerminalTest, ChannelReportsMisuseAndALostDevice) {
  TOutputChannel loose;
  EXPECT_EQ(loose.WriteLine("x"), ioFileNotOpen);
  EXPECT_EQ(loose.Rewrite(), ioNotAssigned);
  loose.Assign(Terminal);
  EXPECT_EQ(loose.WriteLine("not open yet"), ioFileNotOpen);
  EXPECT_EQ(loose.Rewrite(), ioOk);
  EXPECT_EQ(loose.WriteLine("open"), ioOk);
  EXPECT_EQ(loose.Close(), ioOk);
  EXPECT_EQ(loose.WriteLine("closed"), ioFileNotOpen);
  EXPECT_EQ(Terminal->Contents(), "open\n");

  // The device goes away under an open channel: the next write fails, and
  // keeps failing, until the writer binds the channel afresh.
  Destroy(Terminal);
  Terminal = nullptr;
  EXPECT_EQ(Out.WriteLine("lost"), ioWriteError);
  EXPECT_FALSE(Out.IsOpen());
  EXPECT_EQ(Out.WriteLine("still lost"), ioWriteError);
  auto* fresh = new TTerminal(TRect(1, 1, 29, 7), nullptr, nullptr, kBufSize);
  Window->Insert(fresh);
  Out.Assign(fresh);
  EXPECT_EQ(Out.Rewrite(), ioOk);
  EXPECT_EQ(Out.WriteLine("again"), ioOk);
  EXPECT_EQ(fresh->Contents(), "again\n");
}

TEST_F(TerminalTest, ChannelOutlivedByItsDeviceUnbindsItself) {
  {
    TOutputChannel shortLived;
    shortLived.Assign(Terminal);
    shortLived.Rewrite();
  }
  // The terminal's destructor must not touch the channel that is gone
  // (the sanitizer build would see it).
  Destroy(Terminal);
  Terminal = nullptr;
  SUCCEED();
}

}  // namespace
}  // namespace tv::test
