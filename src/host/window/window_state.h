#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tatitati {

// How the window was when it last closed, kept between runs: its place and size out of
// fullscreen, whether it was fullscreen, and its look. The file holds numbers only, never a path.
struct WindowState {
  int x = 0;  // the drawing area's place on the desktop
  int y = 0;
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  bool crt_look = false;  // the look it showed: the monitor's beam lines, or sharp pixels
  // The warning before the flashing, unless the user wrote "flash-warning off" in the file.
  bool flash_warning = true;
  bool operator==(const WindowState&) const = default;
};

// The state file: $XDG_STATE_HOME/tatitati/window, or ~/.local/state/tatitati/window; empty
// when neither variable is set. Inline: the program checks its other outputs against it before
// the window's module is opened.
inline std::string WindowStatePath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/')
    return (std::filesystem::path(state) / "tatitati" / "window").string();
  const char* home = std::getenv("HOME");
  if (home && *home == '/')
    return (std::filesystem::path(home) / ".local" / "state" / "tatitati" / "window").string();
  return "";
}

// The file's text ("tatitati window 1", then "x", "y", "width", "height" and "fullscreen",
// each with its number, "look sharp" or "look crt", and "flash-warning off" where the user has
// turned the warning before the flashing off) and back; what is not that text, or holds numbers
// no window has, is nothing, with `why`.
std::string FormatWindowState(const WindowState& state);
std::optional<WindowState> ParseWindowState(std::string_view text, std::string& why);

// The state in `path`: nothing when there is none; a damaged or foreign file is ignored, with
// one line saying so.
std::optional<WindowState> LoadWindowState(const std::string& path);
// Writes the state to `path` (its folder made if need be) through OutputFile; a failure is
// one line, never the run's.
void SaveWindowState(const std::string& path, const WindowState& state);

}  // namespace tatitati
