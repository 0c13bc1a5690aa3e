// Key probe: shows every key and mouse event the terminal driver reads, one
// numbered line each ("#3 key 3B00 shift 00"), for end-to-end tests that
// type real keys through tmux. 'q' ends it normally, '!' aborts it and '#'
// makes it fault (to test the fatal-signal paths); its pid is on the first
// row.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "tv/platform/terminal_driver.h"

namespace {

void Print(tv::TScreenBuffer& screen, int row, const std::string& text) {
  for (int x = 0; x < screen.Width(); ++x)
    screen.At(x, row) = tv::TCell{x < int(text.size()) ? uint8_t(text[x]) : uint8_t(' '), 0x1F};
}

template <typename... Args>
std::string Line(const char* format, Args... args) {
  char text[96];
  std::snprintf(text, sizeof text, format, unsigned(args)...);
  return text;
}

}  // namespace

int main() {
  std::unique_ptr<tv::TTerminalDriver> driver = tv::TTerminalDriver::Open();
  if (!driver) {
    std::fprintf(stderr, "key_probe: not a terminal\n");
    return 2;
  }
  tv::TScreenBuffer screen(driver->Width(), driver->Height());
  std::deque<std::string> lines;
  unsigned count = 0;
  bool dirty = true;
  for (;;) {
    tv::TEvent event;
    if (driver->TakeResize()) {
      screen.Resize(driver->Width(), driver->Height());
      lines.push_back(Line("#%u size %ux%u", ++count, unsigned(driver->Width()),
                           unsigned(driver->Height())));
      dirty = true;
    }
    if (driver->PollKey(event)) {
      const uint16_t code = event.KeyDown.KeyCode;
      if (code == 0x1071) return 0;  // 'q'
      if (code == 0x0221) std::abort();  // '!'
      if (code == 0x0423) {              // '#': a real memory fault
        int* volatile nowhere = nullptr;
        *nowhere = 1;
      }
      lines.push_back(Line("#%u key %04X shift %02X", ++count, code, event.KeyDown.Shift));
      dirty = true;
      continue;
    }
    if (driver->PollMouse(event)) {
      lines.push_back(Line("#%u mouse %04X buttons %02X flags %02X at %u,%u", ++count,
                           event.What, event.Mouse.Buttons, event.Mouse.Flags,
                           unsigned(event.Mouse.Where.X), unsigned(event.Mouse.Where.Y)));
      dirty = true;
      continue;
    }
    if (dirty) {
      while (int(lines.size()) > screen.Height() - 1) lines.pop_front();
      Print(screen, 0, Line("key probe pid=%u ready mouse=%u", unsigned(getpid()),
                            unsigned(driver->MousePresent())));
      for (int row = 1; row < screen.Height(); ++row)
        Print(screen, row, size_t(row - 1) < lines.size() ? lines[row - 1] : std::string());
      driver->Flush(screen);
      dirty = false;
    }
    // Idle: wait for input, briefly, so that a held Esc is seen to expire.
    pollfd p{driver->InputFd(), POLLIN, 0};
    poll(&p, 1, 20);
  }
}
