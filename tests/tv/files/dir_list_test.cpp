// The directory model of the file dialog and the path helpers beside it.
#include "tv/files/dir_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/tv/scratch_dir.h"
#include "tv/files/file_path.h"

namespace {

using tv::ListDirectory;
using tv_test::ScratchDir;

// Gives directories a trailing slash and keeps the listing's order, so one vector comparison
// checks names, kinds and positions together; the parent entry comes out as "../".
std::vector<std::string> Names(const tv::TDirListing& listing) {
  std::vector<std::string> names;
  for (const tv::TDirEntry& e : listing.Entries) names.push_back(e.Name + (e.IsDirectory ? "/" : ""));
  return names;
}

class DirListFixture : public testing::Test {
 protected:
  void SetUp() override {
    // Made before the loop, which writes sub/inner.txt into it.
    Dir.MakeDir("sub");
    for (const char* f : {"b.txt", "A.TXT", "c.dat", "README", ".hidden", "sub/inner.txt"}) {
      Dir.Write(f, "12345");
    }
    Dir.MakeDir("Zdir");
    Dir.MakeDir(".git");
    // The target is taken relative to the directory holding the link, so it reaches sub whatever
    // the current directory is.
    ASSERT_EQ(::symlink("sub", (Dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (Dir / "broken").c_str()), 0);
  }
  ScratchDir Dir;
};

TEST_F(DirListFixture, MaskPicksFilesAndEveryDirectoryIsListed) {
  struct Case {
    const char* Mask;
    std::vector<std::string> Names;
  };
  const Case cases[] = {
      {"*.*", {"A.TXT", "b.txt", "broken", "c.dat", "README", "link/", "sub/", "Zdir/", "../"}},
      {"", {"A.TXT", "b.txt", "broken", "c.dat", "README", "link/", "sub/", "Zdir/", "../"}},
      {"*.txt", {"A.TXT", "b.txt", "link/", "sub/", "Zdir/", "../"}},
      {"?.DAT", {"c.dat", "link/", "sub/", "Zdir/", "../"}},
      {"*.none", {"link/", "sub/", "Zdir/", "../"}},
      {".*", {".hidden", ".git/", "link/", "sub/", "Zdir/", "../"}},
  };
  for (const Case& c : cases) {
    const tv::TDirListing listing = ListDirectory(Dir.Path(), c.Mask);
    EXPECT_EQ(listing.Error, 0) << c.Mask;
    EXPECT_EQ(Names(listing), c.Names) << "mask " << c.Mask;
  }
}

TEST_F(DirListFixture, EntriesCarrySizeAndTime) {
  // Access time first, modification time second; they differ, so Time passes only if it holds the
  // second.
  const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (Dir / "b.txt").c_str(), times, 0), 0);
  const tv::TDirListing listing = ListDirectory(Dir.Path(), "b.txt");
  ASSERT_FALSE(listing.Entries.empty());
  // This mask lets the directories through as well, but files precede them, so b.txt is in front.
  const tv::TDirEntry& e = listing.Entries.front();
  EXPECT_EQ(e.Name, "b.txt");
  EXPECT_EQ(e.Size, 5);
  EXPECT_EQ(e.Time, 1234567890);
  EXPECT_FALSE(e.IsDirectory);
}

TEST_F(DirListFixture, SubDirectoryHasItsParentAndTheRootHasNone) {
  EXPECT_EQ(Names(ListDirectory(Dir / "sub", "*.*")), (std::vector<std::string>{"inner.txt", "../"}));
  for (const tv::TDirEntry& e : ListDirectory("/", "*.*").Entries) EXPECT_NE(e.Name, "..");
}

TEST_F(DirListFixture, UnreadableDirectoryGivesAnEmptyListAndItsError) {
  const std::string gone = Dir.MakeDir("gone");
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  struct Case {
    std::string Dir;
    int Error;
  };
  // A removed directory, a regular file and a link to nothing: each must report the system's own
  // errno value.
  for (const Case& c : {Case{gone, ENOENT}, Case{Dir / "c.dat", ENOTDIR}, Case{Dir / "broken", ENOENT}}) {
    const tv::TDirListing listing = ListDirectory(c.Dir, "*.*");
    EXPECT_EQ(listing.Error, c.Error) << c.Dir;
    EXPECT_TRUE(listing.Entries.empty()) << c.Dir;
  }
  const std::string locked = Dir.MakeDir("locked");
  // Written before the chmod, which takes away the right to create files in there.
  Dir.Write("locked/file", "x");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // Root may read a directory whatever its mode, so the listing runs as an unprivileged user; the
  // callback answers 0 for the right error without entries, else 1.
  const int result = tv_test::RunUnprivileged([&] {
    const tv::TDirListing listing = ListDirectory(locked, "*.*");
    return listing.Error == EACCES && listing.Entries.empty() ? 0 : 1;
  });
  if (result == tv_test::kCannotDropPrivileges) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(result, 0) << "a directory without read permission must give 13 and no entries";
}

// Case is ignored, and "*.*" or "README.*" also accept a name without a dot. "a*c" refuses "abcb":
// the star can cover the first b and c matches, but the last b is left over.
TEST(DirListMask, DosWildcards) {
  struct Case {
    const char* Name;
    const char* Mask;
    bool Match;
  };
  const Case cases[] = {
      {"README", "*.*", true},     {"a.b.c", "*.*", true},      {"x.txt", "*.TXT", true},
      {"x.txt", "*.tx", false},    {"x.txt", "?.txt", true},    {"xy.txt", "?.txt", false},
      {"README", "README.*", true}, {"README.md", "README.*", true}, {"READMEX", "README.*", false},
      {"abc", "a*c", true},        {"abbbc", "a*b*c", true},    {"abcb", "a*c", false},
      {"", "*", true},             {"any", "", true},           {"a.txt", "*.", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tv::MatchesMask(c.Name, c.Mask), c.Match) << c.Name << " ~ " << c.Mask;
  }
}

TEST(FilePath, SplitExpandJoin) {
  EXPECT_EQ(tv::SplitFileName("/home/u/*.txt").Dir, "/home/u/");
  EXPECT_EQ(tv::SplitFileName("/home/u/*.txt").Name, "*.txt");
  EXPECT_EQ(tv::SplitFileName("*.txt").Dir, "");
  EXPECT_EQ(tv::SplitFileName("*.txt").Name, "*.txt");
  EXPECT_EQ(tv::SplitFileName("dir/").Name, "");

  struct Case {
    const char* Dir;
    const char* Name;
    const char* Full;
  };
  // In "/a//b/./" the empty and "." parts vanish, leaving a and b; two ".." remove them and the
  // third stays at the root. An absolute name replaces the directory.
  const Case cases[] = {
      {"/a/b", "c.txt", "/a/b/c.txt"}, {"/a/b/", "c.txt", "/a/b/c.txt"}, {"/a/b", "..", "/a"},
      {"/a//b/./", "../../..", "/"},   {"/a", "/x/./y/", "/x/y"},        {"/", "..", "/"},
      {"/a", "NUL", "/a/NUL"},
  };
  for (const Case& c : cases) EXPECT_EQ(tv::FullName(c.Dir, c.Name), c.Full) << c.Dir << " + " << c.Name;

  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(tv::ExpandPath(""), tv::ExpandPath(cwd));
  EXPECT_EQ(tv::FullName("", "f"), tv::ExpandPath(std::string(cwd) + "/f"));
}

TEST(FilePath, WildcardsAndDirectoryNames) {
  EXPECT_TRUE(tv::HasWildcards("*.txt"));
  EXPECT_TRUE(tv::HasWildcards("/x/a?c"));
  EXPECT_FALSE(tv::HasWildcards("/x/abc"));
  ScratchDir dir;
  dir.MakeDir("d");
  dir.Write("f", "");
  EXPECT_TRUE(tv::IsDirectoryName(dir / "d"));
  EXPECT_TRUE(tv::IsDirectoryName(dir / "d/"));
  EXPECT_FALSE(tv::IsDirectoryName(dir / "f"));
  EXPECT_FALSE(tv::IsDirectoryName(dir / "missing"));
  // An empty name is no directory here, though ExpandPath turns it into the current one.
  EXPECT_FALSE(tv::IsDirectoryName(""));
}

}  // namespace
