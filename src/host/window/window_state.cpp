/*
 * Turns the window's last state into a short text and back, and keeps that text in a file between
 * runs. Saving formats the state and writes it through OutputFile; loading reads a bounded amount
 * of a regular file and hands it to the parser, which accepts the lines in one fixed order only.
 * Formatter and parser must therefore change together. Neither a bad file nor a HostError while
 * saving reaches the caller: each ends as one line to the user.
 */
#include "host/window/window_state.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/common/host_error.h"
#include "host/output/output_file.h"
#include "run/program.h"

namespace tatitati {
namespace {

// Compared whole, so a file that starts with any other line is refused before its fields are
// looked at.
constexpr std::string_view kFirstLine = "tatitati window 1";
constexpr int kMostPixels = 65'536;  // larger than any desktop
constexpr std::size_t kMostBytes = 4096;

}  // namespace

std::string FormatWindowState(const WindowState& s) {
  return fmt::format("{}\nx {}\ny {}\nwidth {}\nheight {}\nfullscreen {}\nlook {}\n{}", kFirstLine,
                     s.x, s.y, s.width, s.height, s.fullscreen ? 1 : 0,
                     s.crt_look ? "crt" : "sharp", s.flash_warning ? "" : "flash-warning off\n");
}

std::optional<WindowState> ParseWindowState(std::string_view text, std::string& why) {
  // Takes the next line off the front of `text`. A last line without its newline comes back empty
  // and so fails the check that follows, which refuses a file cut off in the middle of a line.
  auto line = [&]() {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      text = {};
      return std::string_view();
    }
    const std::string_view got = text.substr(0, end);
    text.remove_prefix(end + 1);
    return got;
  };
  if (line() != kFirstLine) {
    why = "not a window state of this program";
    return std::nullopt;
  }
  WindowState state;
  const struct {
    std::string_view name;
    int* value;
    int low, high;
  } fields[] = {{"x", &state.x, -kMostPixels, kMostPixels},
                {"y", &state.y, -kMostPixels, kMostPixels},
                {"width", &state.width, 1, kMostPixels},
                {"height", &state.height, 1, kMostPixels}};
  for (const auto& f : fields) {
    const std::string_view got = line();
    int value = 0;
    // For "width 640" the number begins at offset 6, after the name and one space. The minimum
    // keeps the pointer inside a line shorter than that, since the name is checked only after the
    // parse.
    const char* begin = got.data() + std::min(got.size(), f.name.size() + 1);
    const char* end = got.data() + got.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // `stop != end` refuses anything after the digits, such as "640px", and `error` a number too
    // large for an int.
    if (!got.starts_with(f.name) || got.size() <= f.name.size() || got[f.name.size()] != ' ' ||
        error != std::errc() || stop != end || value < f.low || value > f.high) {
      why = fmt::format("no {} there", f.name);
      return std::nullopt;
    }
    *f.value = value;
  }
  const std::string_view full = line();
  if (full != "fullscreen 0" && full != "fullscreen 1") {
    why = "no fullscreen there";
    return std::nullopt;
  }
  state.fullscreen = full == "fullscreen 1";
  const std::string_view look = line();
  if (look != "look sharp" && look != "look crt") {
    why = "no look there";
    return std::nullopt;
  }
  state.crt_look = look == "look crt";
  // The whole rest must be this one line. With nothing left the warning stays on, its default,
  // which is why the formatter writes a line only for off.
  if (text == "flash-warning off\n" || text == "flash-warning on\n") {
    state.flash_warning = text == "flash-warning on\n";
    text = {};
  }
  if (!text.empty()) {
    why = "more than a window state";
    return std::nullopt;
  }
  return state;
}

std::optional<WindowState> LoadWindowState(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::string why;
  std::optional<WindowState> state;
  // Read only as a regular file: a pipe or a device there is never opened (it could wait for
  // a writer for ever, or be changed by the reading), and the open itself never waits.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    // No file yet is the usual first run, so nothing is said.
    if (errno == ENOENT) return std::nullopt;
    why = fmt::format("it cannot be read: {}", std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    why = fmt::format("it is {}, not a regular file", OutputFile::KindOf(info.st_mode));
  } else if (const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
             fd < 0) {
    why = fmt::format("it cannot be read: {}", std::strerror(errno));
  } else {
    // One byte over the limit, so that a file that is too long shows as got > kMostBytes instead
    // of being cut silently.
    std::string text(kMostBytes + 1, '\0');
    std::size_t got = 0;
    ssize_t n = 0;
    // Checked again on the open descriptor, because the path may have come to name something else
    // since the stat.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      why = "it is not a regular file";
    } else {
      // A read may return less than asked for, so it goes on until the end of the file (0), an
      // error (-1) or a full buffer.
      while (got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) > 0)
        got += static_cast<std::size_t>(n);
      if (n < 0) why = fmt::format("it cannot be read: {}", std::strerror(errno));
    }
    ::close(fd);
    text.resize(got);
    if (why.empty() && got > kMostBytes) why = "not a window state of this program";
    if (why.empty()) state = ParseWindowState(text, why);
  }
  if (!state) Say(fmt::format("ignoring {} ({}); the window opens as it does at first", path, why));
  return state;
}

void SaveWindowState(const std::string& path, const WindowState& state) {
  if (path.empty()) return;
  try {
    std::error_code error;
    // The error is not looked at here; passing it keeps a failure to make the folder from throwing
    // a filesystem_error, which the catch below does not take.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const std::string text = FormatWindowState(state);
    // Only ever a regular file, moved into place: a pipe there is refused, never waited on.
    OutputFile out(path, true, true);
    out.Write(text.data(), text.size());
    out.Commit();
  } catch (const HostError& e) {
    Say(fmt::format("the window's size is not kept: {}", e.what()));
  }
}

}  // namespace tatitati
