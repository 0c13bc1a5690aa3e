// Time to redraw the whole screen (desktop, menu bar, status line and ten
// overlapping windows with text) into the screen buffer, and to redraw and
// hand the buffer to the headless driver.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tv/platform/headless_driver.h"
#include "tv/platform/input.h"
#include "tv/menu_view.h"
#include "tv/program.h"
#include "tv/static_text.h"
#include "tv/window.h"

namespace {

class BenchApp : public tv::TApplication {
 public:
  // The rectangle handed in is cut to its top row, so the bar is one line high whatever its height
  // was.
  tv::TMenuBar* InitMenuBar(tv::TRect r) override {
    r.B.Y = short(r.A.Y + 1);
    return new tv::TMenuBar(r, {tv::SubMenu("~F~ile", 0, {tv::MenuItem("~Q~uit", tv::cmQuit)}),
                                tv::SubMenu("~W~indow", 0, tv::StandardWindowMenuItems())});
  }
};

// An application on a headless screen of w by h cells, filled with ten windows and flushed once,
// so none of this setup falls into the timed loops.
struct Screen {
  Screen(int w, int h) : Driver(w, h) {
    // The driver is installed before the application is made and taken away only after it is
    // destroyed, so the application never outlives its driver.
    tv::SetScreenDriver(&Driver);
    App = std::make_unique<BenchApp>();
    App->InitViews();
    std::string text(400, 'x');
    // Blanks at 5, 11, 17 and so on cut the text into words of five letters.
    for (size_t i = 5; i < text.size(); i += 6) text[i] = ' ';
    for (int i = 0; i < 10; ++i) {
      // Each window is half the screen in both directions and the offsets spread the rest over ten
      // steps. On 80 by 25, x is 4 * i and y is i * 11 / 10, so the last window starts at (36, 9)
      // and ends at (76, 21), within the 23 rows left beside menu bar and status line.
      int x = i * (w - w / 2) / 10, y = i * (h - 2 - h / 2) / 10;
      auto* win = new tv::TWindow(tv::TRect(x, y, x + w / 2, y + h / 2), "Window", i + 1);
      win->Insert(new tv::TStaticText(tv::TRect(1, 1, w / 2 - 1, h / 2 - 1), text));
      App->InsertWindow(win);
    }
    App->FlushScreen();
  }
  ~Screen() {
    App.reset();
    tv::SetScreenDriver(nullptr);
  }
  tv::THeadlessDriver Driver;
  std::unique_ptr<BenchApp> App;
};

// Times the drawing alone; what BM_RedrawAndFlush takes beyond this is the cost of the flush.
void BM_Redraw(benchmark::State& state) {
  Screen s(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    s.App->DrawView();
    // Keeps the cells observable, since nothing else in this loop reads them.
    benchmark::DoNotOptimize(s.App->Screen().Cells().data());
  }
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

void BM_RedrawAndFlush(benchmark::State& state) {
  Screen s(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    s.App->DrawView();
    s.App->FlushScreen();
  }
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

BENCHMARK(BM_Redraw)->Args({80, 25})->Args({200, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawAndFlush)->Args({80, 25})->Args({200, 60})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
