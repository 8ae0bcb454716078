/*
 * Builds the text about a recording's progress and result, and keeps one live line on standard
 * error. Progress::Update stores the newest numbers, has FitProgressLine pick the fullest form
 * that the terminal's width allows, and draws it over the last one. Format makes the text for
 * every form, and Clear removes the line before other output takes its place.
 */
#include "host/record/progress.h"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "run/program.h"

namespace tatitati {
namespace {

constexpr int kBarWidth = 20;

// Rounds up, so time still left never shows as 0 s: 2.1 gives "3 s" and 59.2 gives "1:00". A
// negative time counts as 0.
std::string Duration(double seconds) {
  const auto s = static_cast<int64_t>(std::ceil(std::max(0.0, seconds)));
  if (s < 60) return fmt::format("{} s", s);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

// The parts of the progress line a narrow terminal leaves out.
struct Parts {
  int bar = kBarWidth;  // 0: none
  bool frames = true;
  bool speed = true;
};

std::string Format(const ProgressState& state, Parts parts) {
  const double done = Seconds(state.done);
  // Recorded seconds per real second. With 12 s of 60 s done in 2 s the speed is 6, which leaves
  // 48 / 6 = 8 s.
  const double speed = state.elapsed_seconds > 0 ? done / state.elapsed_seconds : 0;
  std::string line;
  if (state.total && *state.total > 0) {
    const double total = Seconds(*state.total);
    line = fmt::format("{:.1f} / {:.1f} s", done, total);
    if (parts.bar > 0) {
      // The clamp matters when done passes the total: without it the count of dots below would go
      // negative. The cast rounds down, so the bar is full only at the end.
      const double part = std::clamp(done / total, 0.0, 1.0);
      const int filled = static_cast<int>(part * parts.bar);
      line +=
          fmt::format(" [{}{}]", std::string(filled, '#'), std::string(parts.bar - filled, '.'));
    }
  } else {
    line = fmt::format("{:.1f} s", done);
  }
  if (parts.frames) line += fmt::format(" {} frames", state.frames);
  if (speed > 0) {
    if (parts.speed) line += fmt::format(", {:.1f}x real time", speed);
    if (state.total)
      line += fmt::format(", {} left", Duration((Seconds(*state.total) - done) / speed));
  }
  return line;
}

}  // namespace

std::string FormatProgress(const ProgressState& state) {
  return Format(state, {});
}

std::string FitProgressLine(const std::string& label, const ProgressState& state, int columns) {
  const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 1));
  for (const Parts parts : {Parts{}, Parts{10, true, true}, Parts{10, false, true},
                            Parts{10, false, false}, Parts{0, false, false}}) {
    std::string line = label + ": " + Format(state, parts);
    if (line.size() <= room) return line;
  }
  // Without the label the line is plain ASCII, so the cut cannot split a character.
  std::string line = Format(state, {0, false, false});
  if (line.size() > room) line.resize(room);
  return line;
}

int TerminalColumns() {
  int columns = 0;
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
  if (const char* given = std::getenv("COLUMNS")) {
    // atoi gives 0 for text that is no number, and such a value is ignored.
    const int n = std::atoi(given);
    if (n > 0 && (columns == 0 || n < columns)) columns = n;
  }
  return columns > 0 ? columns : 80;
}

std::string FormatLength(Ticks length) {
  // For example, 6584 hundredths are 1 minute, 65 % 60 = 5 seconds and 84 hundredths: "1:05.84".
  const int64_t hundredths = std::max<Ticks>(0, length) / (kTicksPerSecond / 100);
  return fmt::format("{}:{:02}.{:02}", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

std::string FormatWritten(const std::string& name, std::optional<uint64_t> bytes, Ticks length,
                          int64_t frames, FrameRate rate) {
  // The VGA's own rate to the thousandth, a whole rate as it is.
  const std::string fps = rate.num % rate.den == 0
                              ? std::to_string(rate.num / rate.den)
                              : fmt::format("{:.3f}", static_cast<double>(rate.num) / rate.den);
  return fmt::format("{} ({}{}, {} {} at {} fps)", name, bytes ? FormatBytes(*bytes) + ", " : "",
                     FormatLength(length), FormatCount(frames), frames == 1 ? "frame" : "frames",
                     fps);
}

Progress::Progress(std::string label, bool enabled)
    : label_(std::move(label)), shown_(enabled && ::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  Clear();
}

void Progress::Clear() {
  // Written only after a draw, so output that is not a terminal gets no escape codes.
  if (drawn_) WriteToStandardError("\r\x1b[K");
  drawn_ = false;
}

void Progress::Update(Ticks done, int64_t frames) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // An update that comes too early is dropped whole, state included. The first one draws at once,
  // as next_draw_ begins at start_.
  if (now < next_draw_) return;
  next_draw_ = now + std::chrono::milliseconds(100);
  state_.done = done;
  state_.frames = frames;
  state_.elapsed_seconds = std::chrono::duration<double>(now - start_).count();
  Draw(FitProgressLine(label_, state_, TerminalColumns()));
}

void Progress::Draw(const std::string& line) {
  // Erasing after the text removes the tail of a longer line drawn before.
  WriteToStandardError(fmt::format("\r{}\x1b[K", line));
  drawn_ = true;
}

}  // namespace tatitati
