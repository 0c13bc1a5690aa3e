// The file dialog on a directory of 10,000 files, on an 80 by 25 headless
// screen: opening it (listing, sorting, first draw and flush), moving the
// focus through the list one item at a time and by pages and jumps (each
// move redraws the list, the name line and the information line), and
// changing the mask from the name line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/tv/big_directory.h"
#include "tv/desktop.h"
#include "tv/file_dialog.h"
#include "tv/file_list.h"
#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/input_line.h"
#include "tv/program.h"

namespace {

using bench_tv::Directory;
using bench_tv::kDirs;
using bench_tv::kFiles;

struct Screen {
  Screen() {
    tv::SetScreenDriver(&Driver);
    App = std::make_unique<tv::TApplication>();
    App->InitViews();
    App->DrawView();
    App->FlushScreen();
  }
  ~Screen() {
    App.reset();
    tv::SetScreenDriver(nullptr);
  }
  // Opens the dialog on the big directory, not modal, and shows it.
  tv::TFileDialog* Open(const char* mask) {
    auto* d = new tv::TFileDialog(Directory().Path() + "/" + mask, "Open", "~N~ame",
                                  tv::fdOpenButton, 1);
    App->Desktop->Insert(d);
    App->FlushScreen();
    return d;
  }
  void Key(tv::TView* view, uint16_t key) {
    tv::TEvent e;
    e.What = tv::evKeyDown;
    e.KeyDown = tv::TKeyDownEvent{key, 0};
    view->HandleEvent(e);
    App->FlushScreen();
  }
  tv::THeadlessDriver Driver;
  std::unique_ptr<tv::TApplication> App;
};

void BM_OpenFileDialog(benchmark::State& state) {
  Directory();
  Screen s;
  for (auto _ : state) {
    tv::TFileDialog* d = s.Open("*.*");
    if (d->FileList->Range != kFiles + kDirs + 1) state.SkipWithError("unexpected listing");
    tv::Destroy(d);
    s.App->FlushScreen();
  }
}
BENCHMARK(BM_OpenFileDialog)->Unit(benchmark::kMillisecond);

// One key on the focused file list, with everything it redraws and the
// flush to the screen; the keys cycle so the focus keeps moving.
void BM_MoveFocus(benchmark::State& state, std::vector<uint16_t> keys) {
  Directory();
  Screen s;
  tv::TFileDialog* d = s.Open("*.*");
  d->FileList->Select();
  size_t i = 0;
  for (auto _ : state) {
    s.Key(d, keys[i]);
    if (++i == keys.size()) i = 0;
  }
  benchmark::DoNotOptimize(d->NameLine->Data.data());
  tv::Destroy(d);
}
BENCHMARK_CAPTURE(BM_MoveFocus, down, std::vector<uint16_t>{tv::kbDown})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MoveFocus, page_down, std::vector<uint16_t>{tv::kbPgDn})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MoveFocus, first_and_last,
                  std::vector<uint16_t>{tv::kbCtrlPgDn, tv::kbCtrlPgUp})
    ->Unit(benchmark::kMicrosecond);

// Typing a mask into the name line and Enter: the directory is read again.
void BM_ChangeMask(benchmark::State& state) {
  Directory();
  Screen s;
  tv::TFileDialog* d = s.Open("*.*");
  const char* masks[2] = {"*.txt", "*.*"};
  int i = 0;
  for (auto _ : state) {
    d->NameLine->SetText(masks[i]);
    i ^= 1;
    d->Valid(tv::cmFileOpen);
    s.App->FlushScreen();
  }
  tv::Destroy(d);
}
BENCHMARK(BM_ChangeMask)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
