// DOS-style names: which ones are the null device, and that files and
// streams on it write nothing to disk.
#include "tv/files/dos_name.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tv/scratch_dir.h"
#include "tv/files/buf_stream.h"
#include "tv/files/text_file.h"

namespace {

// Only what follows the last slash counts: "NUL/" ends in an empty component, and a backslash is
// an ordinary character. An extension makes it a normal name, which HostFileName hands back
// unchanged.
TEST(DosName, NullDeviceIsTheLastComponentNulInAnyCase) {
  struct Case {
    const char* Name;
    bool IsNull;
  };
  const Case cases[] = {
      {"NUL", true},      {"nul", true},       {"nUl", true},      {"/tmp/x/NUL", true},
      {"dir/Nul", true},  {"NUL.TXT", false},  {"NULL", false},    {"xNUL", false},
      {"NUL/", false},    {"NUL/file", false}, {"", false},        {"dir\\NUL", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tv::IsNullDeviceName(c.Name), c.IsNull) << c.Name;
    EXPECT_EQ(tv::HostFileName(c.Name), c.IsNull ? "/dev/null" : c.Name) << c.Name;
  }
}

TEST(DosName, EmbeddedZeroByteOpensNothing) {
  tv_test::ScratchDir dir;
  dir.Write("a", "x");
  // Read as a C string, this name ends at the zero byte and would open the existing file "a"; the
  // expected ENOENT shows that the whole name is judged.
  const std::string name = dir / "a" + std::string(1, '\0') + "b";
  tv::TBufStream s(name, tv::stOpenRead, 16);
  EXPECT_EQ(s.Status, tv::stInitError);
  EXPECT_EQ(s.ErrorInfo, ENOENT);
}

TEST(DosName, NulOutputWritesNothingToDisk) {
  tv_test::ScratchDir dir;
  const std::string nul = dir / "nul";
  {
    tv::TTextFile text;
    text.Assign(nul);
    ASSERT_EQ(text.Rewrite(), tv::ioOk);
    EXPECT_EQ(text.WriteLine("thrown away"), tv::ioOk);
    EXPECT_EQ(text.Close(), tv::ioOk);
    ASSERT_EQ(text.Reset(), tv::ioOk);
    EXPECT_TRUE(text.Eof());
  }
  {
    // The block ends the stream's life before the directory is checked, so its destructor has run
    // by then.
    tv::TBufStream stream(dir / "NUL", tv::stCreate, 1024);
    stream.Write("thrown away", 11);
    EXPECT_EQ(stream.Status, tv::stOk);
  }
  tv::TBufStream plain("NUL", tv::stOpen, 1024);  // the current directory, untouched
  EXPECT_EQ(plain.Status, tv::stOk);
  EXPECT_EQ(plain.GetSize(), 0);
  // Covers both spellings used above, "nul" by the text file and "NUL" by the stream.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
