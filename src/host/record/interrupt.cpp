#include "host/record/interrupt.h"

#include <csignal>

namespace tatitati {
namespace {

volatile std::sig_atomic_t raised_signal = 0;
struct sigaction previous_int, previous_term;

void OnSignal(int signal) {
  raised_signal = signal;
}

}  // namespace

InterruptFlag::InterruptFlag() {
  raised_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_int);
  sigaction(SIGTERM, &action, &previous_term);
}

InterruptFlag::~InterruptFlag() {
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
}

bool InterruptFlag::raised() const {
  return raised_signal != 0;
}

int InterruptFlag::exit_code() const {
  return 128 + raised_signal;
}

}  // namespace tatitati
