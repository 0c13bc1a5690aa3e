// The directory model on a directory of 10,000 files: what opening the file
// dialog there, or changing its mask, costs.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/tv/big_directory.h"
#include "tv/files/dir_list.h"

namespace {

using bench_tv::Directory;
using bench_tv::kDirs;
using bench_tv::kFiles;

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
