// The file dialog on a fixture directory: what it lists for a mask, going
// into a sub-directory and back by typing, by Enter and by double click, the
// full name it returns, Cancel leaving the caller's name alone, a name that
// does not exist, a directory that cannot be read, and what the information
// line says about the focused entry.
#include "tv/file_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/tv/scratch_dir.h"
#include "tests/tv/widget_fixture.h"
#include "tv/file_list.h"
#include "tv/input_line.h"
#include "tv/platform/cp437.h"

namespace tv::test {
namespace {

using tv_test::ScratchDir;

// The dialog is centred: its origin on the screen is (15, 3). The list's
// first column starts at screen column 18 on row 9; the information lines
// are rows 19 and 20.
constexpr TPoint kOrigin{15, 3};
TPoint OnScreen(int x, int y) { return TPoint{short(kOrigin.X + x), short(kOrigin.Y + y)}; }

class FileDialogTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Dir.Write("a.txt", "hello");
    Dir.Write("b.txt", "");
    Dir.Write("c.dat", "123");
    Dir.Write(".hidden.txt", "");
    Dir.MakeDir("sub");
    Dir.Write("sub/inner.txt", "");
    Dir.MakeDir("sub2");
  }
  // Runs a dialog on name; each stage runs when the dialog waits for input
  // (it checks and types what comes next).
  uint16_t Run(std::string& name, std::vector<std::function<void()>> stages) {
    Dialog = new TFileDialog(name, "Open a file", "~N~ame", fdOpenButton, 1);
    size_t next = 0;
    std::function<void()> step = [&] {
      if (next < stages.size()) {
        stages[next++]();
      } else {
        ADD_FAILURE() << "the dialog is still open after the last stage";
        Keys({kbEsc});
      }
      App->WhenIdle = step;
    };
    App->WhenIdle = step;
    uint16_t result = App->ExecuteDialog(Dialog, &name);
    App->WhenIdle = nullptr;
    Dialog = nullptr;
    EXPECT_EQ(next, stages.size());
    return result;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TDirEntry& e : Dialog->FileList->Entries()) names.push_back(e.Name);
    return names;
  }
  std::string Path(const std::string& name = "") const {
    return name.empty() ? Dir.Path() : Dir / name;
  }
  ScratchDir Dir;
  TFileDialog* Dialog = nullptr;
};

TEST_F(FileDialogTest, TypedDirectoriesGoInAndBackAndAFileNameCloses) {
  std::string name = Path() + "/*.*";
  uint16_t result = Run(name, {
      [&] {
        EXPECT_EQ(Dialog->Directory, Path());
        EXPECT_EQ(Dialog->NameLine->Data, name);  // the caller's text to start with
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.dat", "sub", "sub2", ".."}));
        Type("sub\r");
      },
      [&] {
        EXPECT_EQ(Dialog->Directory, Path("sub"));
        EXPECT_EQ(Names(), (std::vector<std::string>{"inner.txt", ".."}));
        EXPECT_EQ(Dialog->NameLine->Data, "*.*");
        Type("..\r");
      },
      [&] {
        EXPECT_EQ(Dialog->Directory, Path());
        Type("a.txt\r");
      },
  });
  EXPECT_EQ(result, cmFileOpen);
  EXPECT_EQ(name, Path("a.txt"));
}

TEST_F(FileDialogTest, ListEnterAndDoubleClickOpenDirectoriesAndChooseFiles) {
  std::string name = Path() + "/*.*";
  uint16_t result = Run(name, {
      [&] {
        Keys({kbTab});  // to the list: the name line follows its focus
      },
      [&] {
        EXPECT_EQ(Dialog->Current, reinterpret_cast<TView*>(Dialog->FileList));
        EXPECT_EQ(Dialog->NameLine->Data, "a.txt");
        Keys({kbDown, kbDown, kbDown});
      },
      [&] {
        EXPECT_EQ(Dialog->NameLine->Data, "sub/*.*");
        Keys({kbEnter});
      },
      [&] {
        EXPECT_EQ(Dialog->Directory, Path("sub"));
        ASSERT_EQ(Names(), (std::vector<std::string>{"inner.txt", ".."}));
        WidgetNow += 10000;
        Driver->Click(OnScreen(5, 7));  // "..", the list's second row
        Driver->Click(OnScreen(5, 7));
      },
      [&] {
        EXPECT_EQ(Dialog->Directory, Path());
        Keys({kbDown, kbEnter});  // from "a.txt" to "b.txt"
      },
  });
  EXPECT_EQ(result, cmFileOpen);
  EXPECT_EQ(name, Path("b.txt"));
}

// Names are the system's bytes: the list shows them as their characters
// (a stand-in for a byte that is none) and the name chosen is the bytes.
TEST_F(FileDialogTest, NamesShowAsTheirCharactersAndAreChosenAsTheirBytes) {
  Dir.MakeDir("names");
  Dir.Write("names/caf\xc3\xa9.txt", "");
  Dir.Write("names/\xff.txt", "");
  std::string name = Path("names") + "/*.*";
  uint16_t result = Run(name, {
      [&] {
        Show();
        const std::string screen = Driver->Text(TRect(0, 0, 80, 25));
        EXPECT_NE(screen.find("caf\x82.txt"), std::string::npos);
        EXPECT_NE(screen.find(Cp({kStandInCell}) + ".txt"), std::string::npos);
        Keys({kbTab});
      },
      [&] {
        EXPECT_EQ(Dialog->NameLine->Data, "caf\xc3\xa9.txt");
        Keys({kbDown, kbEnter});
      },
  });
  EXPECT_EQ(result, cmFileOpen);
  EXPECT_EQ(name, Path("names/\xff.txt"));
}

TEST_F(FileDialogTest, MasksFilterFilesButNeverDirectories) {
  std::string name = Path() + "/*.txt";
  const std::string before = name;
  uint16_t result = Run(name, {
      [&] {
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "sub", "sub2", ".."}));
        Type("*.DAT\r");  // case does not matter
      },
      [&] {
        EXPECT_EQ(Dialog->Mask, "*.DAT");
        EXPECT_EQ(Names(), (std::vector<std::string>{"c.dat", "sub", "sub2", ".."}));
        Type("sub/*.txt\r");  // a directory and a mask at once
      },
      [&] {
        EXPECT_EQ(Dialog->Directory, Path("sub"));
        EXPECT_EQ(Names(), (std::vector<std::string>{"inner.txt", ".."}));
        Type("../.*\r");  // hidden names only when asked for
      },
      [&] {
        EXPECT_EQ(Dialog->Directory, Path());
        EXPECT_EQ(Names(), (std::vector<std::string>{".hidden.txt", "sub", "sub2", ".."}));
        Keys({kbEsc});
      },
  });
  EXPECT_EQ(result, cmCancel);
  EXPECT_EQ(name, before);
}

struct CancelCase {
  const char* Name;
  bool Click;  // the Cancel button, else Esc
};

class FileDialogCancel : public FileDialogTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(FileDialogCancel, LeavesTheCallersNameUnchanged) {
  std::string name = Path() + "/*.txt";
  const std::string before = name;
  uint16_t result = Run(name, {
      [&] {
        Type("b.txt");  // typed, but not taken
        if (GetParam().Click) {
          WidgetNow += 10000;
          Driver->Click(OnScreen(38, 6));
        } else {
          Keys({kbEsc});
        }
      },
  });
  EXPECT_EQ(result, cmCancel);
  EXPECT_EQ(result, 11);
  EXPECT_EQ(name, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileDialogCancel,
                         ::testing::Values(CancelCase{"Esc", false}, CancelCase{"Button", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileDialogTest, NameThatDoesNotExistIsReturnedWhenItsDirectoryExists) {
  std::string name = Path() + "/*.*";
  uint16_t result = Run(name, {[&] { Type("new.txt\r"); }});
  EXPECT_EQ(result, cmFileOpen);
  EXPECT_EQ(name, Path("new.txt"));
  EXPECT_NE(::access(name.c_str(), F_OK), 0);  // nothing was made
}

TEST_F(FileDialogTest, NameInAMissingDirectoryIsRefusedWithAMessage) {
  std::string name = Path() + "/*.*";
  const std::string before = name;
  uint16_t result = Run(name, {
      [&] { Type("nodir/x.txt\r"); },
      [&] {
        auto* box = dynamic_cast<TDialog*>(TView::TheTopView);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Title, "Error");
        Show();
        std::string screen = Driver->Text(TRect(0, 0, 80, 25));
        EXPECT_NE(screen.find("Invalid file name"), std::string::npos);
        Keys({kbEnter});
      },
      [&] {
        EXPECT_EQ(TView::TheTopView, Dialog);  // still asking
        EXPECT_EQ(Dialog->NameLine->Data, "nodir/x.txt");
        Keys({kbEsc});
      },
  });
  EXPECT_EQ(result, cmCancel);
  EXPECT_EQ(name, before);
}

// A name the system would refuse is refused in the dialog, never cut: a cut
// name could be an existing file (the 255-character one here), which the
// copy would then overwrite.
struct LongNameCase {
  const char* Name;
  std::function<std::string(const std::string& existing)> Typed;
  bool Refused;
};

class FileDialogLongName : public FileDialogTest, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(FileDialogLongName, IsRefusedWithAMessageOrTakenWhole) {
  const std::string existing(255, 'n');
  Dir.Write(existing, "keep");
  std::string name = Path() + "/*.*";
  const std::string before = name, typed = GetParam().Typed(existing);
  std::vector<std::function<void()>> stages = {[&] {
    Dialog->NameLine->SetText(typed);
    Type("\r");
  }};
  if (GetParam().Refused) {
    stages.push_back([&] {
      auto* box = dynamic_cast<TDialog*>(TView::TheTopView);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->Title, "Error");
      Show();
      EXPECT_NE(Driver->Text(TRect(0, 0, 80, 25)).find("Name too long"), std::string::npos);
      Keys({kbEnter});
    });
    stages.push_back([&] {
      EXPECT_EQ(TView::TheTopView, Dialog);  // still asking, the text whole
      EXPECT_EQ(Dialog->NameLine->Data, typed.substr(0, size_t(kMaxFileNameLength)));
      Keys({kbEsc});
    });
  }
  const uint16_t result = Run(name, stages);
  if (GetParam().Refused) {
    EXPECT_EQ(result, cmCancel);
    EXPECT_EQ(name, before);
  } else {
    EXPECT_EQ(result, cmFileOpen);
    EXPECT_EQ(name, Path(typed));
  }
  std::ifstream in(Path(existing));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDialogLongName,
    ::testing::Values(
        LongNameCase{"ComponentOf255", [](const std::string& e) { return e; }, false},
        LongNameCase{"ComponentOf264", [](const std::string& e) { return e + "_tail.txt"; }, true},
        // Every component fits, the whole path does not.
        LongNameCase{"PathOfPathMax",
                     [](const std::string&) {
                       std::string p;
                       while (p.size() < size_t(PATH_MAX)) p += "d/";
                       return p + "x";
                     },
                     true},
        // More than the line takes: what it kept is refused, not opened.
        LongNameCase{"BeyondTheLine", [](const std::string&) { return std::string(2 * PATH_MAX, 'x'); },
                     true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileDialogTest, UnreadableDirectoryStillOffersItsParent) {
  std::string name = Path() + "/*.*";
  const std::string gone = Dir.MakeDir("gone");
  uint16_t result = Run(name, {
      [&] {
        ::rmdir(gone.c_str());  // reading it now fails
        Dialog->ChangeDirectory(gone);
        EXPECT_EQ(Names(), std::vector<std::string>{".."});
        Keys({kbTab, kbEnter});
      },
      [&] {
        EXPECT_EQ(Dialog->Directory, Path());
        EXPECT_EQ(Names().size(), 6u);
        Keys({kbEsc});
      },
  });
  EXPECT_EQ(result, cmCancel);
}

// The same for a directory the user may not read, checked as a user that
// permission bits bind.
TEST_F(FileDialogTest, DirectoryWithoutReadPermissionStillOffersItsParent) {
  const std::string locked = Dir.MakeDir("locked");
  ::chmod(locked.c_str(), 0);
  int result = tv_test::RunUnprivileged([&] {
    TFileDialog d(locked + "/*.*", "Open", "~N~ame", fdOpenButton, 1);
    if (d.FileList->Entries().size() != 1 || d.FileList->Entries()[0].Name != "..") return 1;
    d.NameLine->SetText("..");
    if (d.Valid(cmFileOpen) || d.Directory != Dir.Path() || d.FileList->Entries().size() != 7) return 2;
    return 0;
  });
  ASSERT_NE(result, tv_test::kCannotDropPrivileges);
  EXPECT_EQ(result, 0);
}

TEST_F(FileDialogTest, ShowsTitlePromptButtonsAndTheFocusedEntry) {
  std::string name = Path() + "/*.*";
  Run(name, {
      [&] {
        Show();
        EXPECT_NE(Row(kOrigin.Y).find(" Open a file "), std::string::npos);
        EXPECT_EQ(Row(kOrigin.Y + 2).substr(kOrigin.X + 2, 6), " Name ");
        EXPECT_NE(Row(kOrigin.Y + 3).find("Open"), std::string::npos);
        EXPECT_NE(Row(kOrigin.Y + 6).find("Cancel"), std::string::npos);
        EXPECT_NE(Row(kOrigin.Y + 16).find(Path() + "/*.*"), std::string::npos);
        Keys({kbTab});
      },
      [&] {
        Show();
        std::string info = Row(kOrigin.Y + 17).substr(kOrigin.X + 1, 47);
        EXPECT_EQ(info.substr(0, 27), " a.txt                    5");
        EXPECT_NE(info.find(", 20"), std::string::npos);  // the year of its date
        // The whole time, hours and minutes, before the right margin.
        const std::string time = info.substr(info.size() - 6);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[0])) && time[2] == ':' &&
                    std::isdigit(static_cast<unsigned char>(time[4])) && time[5] == ' ')
            << info;
        Keys({kbDown, kbDown, kbDown});
      },
      [&] {
        Show();
        EXPECT_EQ(Row(kOrigin.Y + 17).substr(kOrigin.X + 1, 28), " sub              Directory ");
        Keys({kbEsc});
      },
  });
}

TEST(FileEntryText, NameSizeDateAndTime) {
  TDirEntry file{"report.txt", 1234567, 0, false};
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 2;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_isdst = -1;
  file.Time = std::mktime(&t);
  EXPECT_EQ(DescribeEntry(file, 80), "report.txt         1234567 Dec  2, 2026 09:05");
  TDirEntry longName{"a_name_longer_than_sixteen.txt", 1, file.Time, false};
  EXPECT_EQ(DescribeEntry(longName, 20), "a_name_longer_th    ");
}

}  // namespace
}  // namespace tv::test
