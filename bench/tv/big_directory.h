#pragma once
// A directory of 10,000 files (half *.txt, half *.DAT, names in mixed case
// so sorting folds case) and 100 sub-directories, made on first use and
// removed at exit, for the benchmarks of the directory model and the file
// dialog.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_tv {

inline constexpr int kFiles = 10000;
inline constexpr int kDirs = 100;

class BigDirectory {
 public:
  BigDirectory() {
    char templ[] = "/tmp/quorin-dirbench-XXXXXX";
    Path_ = ::mkdtemp(templ);
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
      std::snprintf(name, sizeof name, "/%s%05d.%s", i % 3 ? "file" : "FILE", (i * 7919) % kFiles,
                    i % 2 ? "txt" : "DAT");
      const int fd = ::open((Path_ + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        if (::write(fd, name, size_t(i % 64)) < 0) std::abort();
        ::close(fd);
      }
    }
    for (int i = 0; i < kDirs; ++i) {
      std::snprintf(name, sizeof name, "/dir%03d", i);
      ::mkdir((Path_ + name).c_str(), 0755);
    }
  }
  ~BigDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Path_, ignored);
  }
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
};

inline const BigDirectory& Directory() {
  static const BigDirectory dir;
  return dir;
}

}  // namespace bench_tv
