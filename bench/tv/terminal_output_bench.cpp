// Terminal output: bytes and time to put a screen on the terminal, a full
// redraw against a redraw in which one cell changed. The encoder figures
// are what the terminal driver writes for a flush; the Driver* figures come
// from the driver itself (its byte counter) on a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tv/platform/screen_diff.h"
#include "tv/platform/terminal_driver.h"

namespace {

// A desktop the way the program shows one: menu bar, shaded background,
// ten overlapping framed windows with text, status line.
tv::TScreenBuffer MakeDesktop(int w, int h) {
  tv::TScreenBuffer b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.At(x, y) = tv::TCell{0xB1, 0x71};
  for (int x = 0; x < w; ++x) b.At(x, 0) = b.At(x, h - 1) = tv::TCell{' ', 0x70};
  for (int i = 0; i < 10; ++i) {
    const int x0 = 1 + i * w / 16, y0 = 1 + i * (h - 2) / 16;
    const int x1 = std::min(w - 1, x0 + w / 2), y1 = std::min(h - 2, y0 + h / 2);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const bool top = y == y0, bottom = y == y1, left = x == x0, right = x == x1;
        uint8_t ch = ' ';
        if ((top || bottom) && (left || right)) ch = top ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
        else if (top || bottom) ch = 0xCD;
        else if (left || right) ch = 0xBA;
        else ch = uint8_t("Process window text "[(x - x0 + y) % 20]);
        b.At(x, y) = tv::TCell{ch, uint8_t(top || bottom || left || right ? 0x1F : 0x1E)};
      }
  }
  return b;
}

void BM_EncoderFullRedraw(benchmark::State& state) {
  const tv::TScreenBuffer screen = MakeDesktop(int(state.range(0)), int(state.range(1)));
  tv::TScreenDiffEncoder encoder;
  std::string out;
  for (auto _ : state) {
    encoder.Invalidate();
    out.clear();
    encoder.Encode(screen, {0, 0}, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_EncoderFullRedraw)->Args({80, 25})->Args({200, 60});

void BM_EncoderOneCellChanged(benchmark::State& state) {
  tv::TScreenBuffer screen = MakeDesktop(int(state.range(0)), int(state.range(1)));
  tv::TScreenDiffEncoder encoder;
  std::string out;
  encoder.Encode(screen, {0, 0}, false, out);
  tv::TCell& cell = screen.At(screen.Width() / 2, screen.Height() / 2);
  for (auto _ : state) {
    cell.Char = cell.Char == 'x' ? 'y' : 'x';
    out.clear();
    encoder.Encode(screen, {0, 0}, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_EncoderOneCellChanged)->Args({80, 25})->Args({200, 60});

// The real driver on a pseudo-terminal of the given size, in a child
// process (the driver takes over its stdin and stdout). Reports the bytes
// the driver counted for opening, a full flush and a one-cell flush.
struct DriverBytes { uint64_t Open = 0, Full = 0, OneCell = 0; bool Ok = false; };

DriverBytes MeasureDriver(int w, int h) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = uint16_t(w);
  ws.ws_row = uint16_t(h);
  DriverBytes result;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return result;
  int report[2];
  if (pipe(report) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    setenv("TERM", "xterm-256color", 1);  // sixteen colours, as in tmux and xterm
    DriverBytes r;
    if (auto driver = tv::TTerminalDriver::Open()) {
      r.Open = driver->BytesWritten();
      tv::TScreenBuffer screen = MakeDesktop(driver->Width(), driver->Height());
      driver->Flush(screen);
      r.Full = driver->BytesWritten() - r.Open;
      screen.At(w / 2, h / 2).Char = 'x';
      const uint64_t before = driver->BytesWritten();
      driver->Flush(screen);
      r.OneCell = driver->BytesWritten() - before;
      r.Ok = driver->Width() == w && driver->Height() == h;
    }
    if (write(report[1], &r, sizeof r) != sizeof r) _exit(1);
    _exit(0);
  }
  close(slave);
  close(report[1]);
  // Drain the terminal so that the child's writes never block.
  char sink[4096];
  for (;;) {
    const ssize_t n = read(master, sink, sizeof sink);
    if (n <= 0) break;
  }
  if (read(report[0], &result, sizeof result) != sizeof result) result.Ok = false;
  close(report[0]);
  close(master);
  waitpid(child, nullptr, 0);
  return result;
}

void BM_DriverBytes(benchmark::State& state) {
  DriverBytes r;
  for (auto _ : state) r = MeasureDriver(int(state.range(0)), int(state.range(1)));
  if (!r.Ok) { state.SkipWithError("no pseudo-terminal"); return; }
  state.counters["open_bytes"] = double(r.Open);
  state.counters["full_bytes"] = double(r.Full);
  state.counters["one_cell_bytes"] = double(r.OneCell);
}
BENCHMARK(BM_DriverBytes)->Args({80, 25})->Args({200, 60})->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
