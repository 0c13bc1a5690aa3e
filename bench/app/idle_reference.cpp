// The idle reference: a bare POSIX timer at the rate given on the command
// line (default 100 Hz) sending a real-time signal to a handler that only
// counts it, and a loop that waits in ppoll on standard input for at most
// one period, as an idle program that wakes on every tick must. Input is
// read and dropped. Runs until a signal ends it.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t Ticks = 0;

void OnTick(int) { Ticks = Ticks + 1; }

}  // namespace

int main(int argc, char** argv) {
  const long hz = argc > 1 ? std::atol(argv[1]) : 100;
  const long period = 1000000000L / (hz > 0 ? hz : 100);
  struct sigaction action {};
  action.sa_handler = &OnTick;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGRTMIN, &action, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGRTMIN;
  timer_t timer{};
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return 1;
  const itimerspec every{{0, period}, {0, period}};
  timer_settime(timer, 0, &every, nullptr);
  const timespec tick{0, period};
  pollfd in{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (ppoll(&in, 1, &tick, nullptr) > 0) {
      char buffer[256];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
  }
}
