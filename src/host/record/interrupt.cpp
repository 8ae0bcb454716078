/*
 * Turns five terminating signals into a flag: the constructor saves each signal's action and
 * installs a handler that only stores the number, the destructor puts the saved actions back, and
 * the free functions read the flag. The flag and the saved actions are globals, so only one
 * InterruptFlag may exist at a time.
 */
#include "host/record/interrupt.h"

#include <csignal>

namespace tatitati {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
// In the order of kSignals: SignalName uses one index for both.
constexpr std::string_view kNames[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGXFSZ"};

volatile std::sig_atomic_t raised_signal = 0;
struct sigaction previous[std::size(kSignals)];

void OnSignal(int signal) {
  // The first signal wins, so a later one does not change the exit code.
  if (raised_signal == 0) raised_signal = signal;
}

}  // namespace

InterruptFlag::InterruptFlag() {
  raised_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &previous[i]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
  }
}

InterruptFlag::~InterruptFlag() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &previous[i], nullptr);
}

int RaisedSignal() {
  return raised_signal;
}

bool InterruptRaised() {
  return raised_signal != 0;
}

int InterruptExitCode() {
  return 128 + raised_signal;
}

std::string_view SignalName(int signal) {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == signal) return kNames[i];
  return "a signal";
}

}  // namespace tatitati
