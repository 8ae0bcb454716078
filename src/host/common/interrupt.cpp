#include "host/common/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <vector>

namespace tatitati {
namespace {

// SIGPIPE too: a reader that goes away (`| head`) ends the run as the other signals do, with
// its files removed and a line saying so, rather than killing it where it stands.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE};
constexpr std::string_view kNames[] = {"SIGINT",  "SIGTERM", "SIGHUP",
                                       "SIGQUIT", "SIGXFSZ", "SIGPIPE"};

volatile std::sig_atomic_t raised_signal = 0;
// While the outputs move into place a signal (on whichever thread it lands) waits here, and
// is raised at EndCommit.
std::atomic<bool> committing{false};
std::atomic<int> waiting_signal{0};
struct sigaction previous[std::size(kSignals)];
std::vector<std::string> placed;  // outputs in place, since the last InterruptFlag

// For EndAtOnce: what the handler writes and removes, made before it may run.
std::string at_once_message;
std::string at_once_remove;
volatile std::sig_atomic_t at_once = 0;

// Makes every pipe and socket the program writes to non-blocking, so that a write still
// waiting for room after the signal (a short write goes on with the rest) fails with EAGAIN
// instead of waiting for a reader that may never read. Only calls safe in a handler.
void StopWaitingForPipes() {
  const int saved = errno;
  for (int fd = 1; fd < 1024; ++fd) {
    struct stat info;
    if (fd == STDERR_FILENO) continue;  // messages only, and shared with whoever started us
    if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  errno = saved;
}

void OnSignal(int signal) {
  if (committing) {
    int none = 0;
    waiting_signal.compare_exchange_strong(none, signal);
    return;
  }
  if (raised_signal == 0) raised_signal = signal;
  if (!at_once) StopWaitingForPipes();
  if (at_once) {
    // Only calls that are safe in a handler: write, unlink, _exit.
    if (!at_once_remove.empty()) ::unlink(at_once_remove.c_str());
    std::string_view name = "a signal";
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      if (kSignals[i] == signal) name = kNames[i];
    constexpr std::string_view kStart = "tatitati: stopped by ";
    (void)!::write(STDERR_FILENO, kStart.data(), kStart.size());
    (void)!::write(STDERR_FILENO, name.data(), name.size());
    (void)!::write(STDERR_FILENO, at_once_message.data(), at_once_message.size());
    ::_exit(128 + signal);
  }
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler uses them");

}  // namespace

InterruptFlag::InterruptFlag() {
  raised_signal = 0;
  waiting_signal = 0;
  committing = false;
  placed.clear();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a write to a full pipe or an open of a pipe without a reader returns
  // EINTR, so that the run can stop rather than wait for ever.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &previous[i]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
  }
}

InterruptFlag::~InterruptFlag() {
  at_once = 0;
  EndCommit();  // a signal that waited is raised here
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &previous[i], nullptr);
}

void InterruptFlag::EndAtOnce(std::string message, std::string remove) {
  const sigset_t set = StopSignals();
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  at_once_message = std::move(message);
  at_once_remove = std::move(remove);
  at_once = 1;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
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

void BeginCommit() {
  at_once = 0;
  committing = true;
}

void EndCommit() {
  if (!committing.exchange(false)) return;
  if (const int signal = waiting_signal.exchange(0); signal != 0 && raised_signal == 0)
    raised_signal = signal;
}

void NoteInPlace(const std::string& name) {
  placed.push_back(name);
}

bool InPlace(const std::string& name) {
  for (const std::string& p : placed)
    if (p == name) return true;
  return false;
}

std::string StoppedLine(const std::vector<std::string>& outputs) {
  std::vector<std::string> in_place, lost;
  for (const std::string& path : outputs)
    if (!path.empty() && path != "-") (InPlace(path) ? in_place : lost).push_back(path);
  auto joined = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " and ") + name;
    return text;
  };
  std::string what;
  if (!in_place.empty())
    what = joined(in_place) + (in_place.size() > 1 ? " are" : " is") + " in place";
  if (!lost.empty()) what += (what.empty() ? "" : ", ") + joined(lost) + " not written";
  return "stopped by " + std::string(SignalName(RaisedSignal())) + "; " +
         (what.empty() ? std::string("the run did not end") : what);
}

}  // namespace tatitati
