// A stream copy pass: 512-byte blocks through two buffered streams with
// 1024-byte buffers, the way the stream copy process moves a file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tv/files/buf_stream.h"

namespace {

void BM_BlockCopy(benchmark::State& state) {
  char templ[] = "/tmp/quorin-streambench-XXXXXX";
  const std::string dir = ::mkdtemp(templ);
  const std::string in = dir + "/in", out = dir + "/out";
  const auto length = size_t(state.range(0));
  std::ofstream(in, std::ios::binary) << std::string(length, 'q');
  for (auto _ : state) {
    tv::TBufStream src(in, tv::stOpen, 1024);
    tv::TBufStream dst(out, tv::stCreate, 1024);
    char block[512];
    while (src.Status == tv::stOk) dst.Write(block, src.Read(block, sizeof block));
    if (dst.Status != tv::stOk) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BlockCopy)->Arg(100000)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
