// The directory model on a directory of 10,000 files: what opening the file
// dialog there, or changing its mask, costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tv/dir_list.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kDirs = 100;

// 10,000 files (half *.txt, half *.DAT, names in mixed case so sorting folds
// case) and 100 sub-directories, made once and removed at exit.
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

const BigDirectory& Directory() {
  static const BigDirectory dir;
  return dir;
}

void BM_ListDirectory(benchmark::State& state, const char* mask, size_t expected) {
  const std::string& path = Directory().Path();
  for (auto _ : state) {
    tv::TDirListing listing = tv::ListDirectory(path, mask);
    if (listing.Error != 0 || listing.Entries.size() != expected) {
      state.SkipWithError("unexpected listing");
      break;
    }
    benchmark::DoNotOptimize(listing.Entries.data());
  }
  state.SetItemsProcessed(state.iterations() * (kFiles + kDirs));
}
// Every file: 10,000 files + 100 directories + "..".
BENCHMARK_CAPTURE(BM_ListDirectory, all_files, "*.*", kFiles + kDirs + 1)->Unit(benchmark::kMillisecond);
// Half the files match; the other half are ruled out without a stat.
BENCHMARK_CAPTURE(BM_ListDirectory, half_match, "*.txt", kFiles / 2 + kDirs + 1)
    ->Unit(benchmark::kMillisecond);
// No file matches: only the directories are looked at.
BENCHMARK_CAPTURE(BM_ListDirectory, none_match, "*.none", kDirs + 1)->Unit(benchmark::kMillisecond);

void BM_MatchesMask(benchmark::State& state) {
  const std::string name = "some_rather_long_file_name_00042.txt";
  for (auto _ : state) {
    benchmark::DoNotOptimize(tv::MatchesMask(name, "*.TXT"));
    benchmark::DoNotOptimize(tv::MatchesMask(name, "s*e*0?042.*"));
  }
}
BENCHMARK(BM_MatchesMask);

}  // namespace

BENCHMARK_MAIN();
