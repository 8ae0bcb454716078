// The window's state file: its text both ways, and what is not its text.

#include "host/window/window_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tatitati {
namespace {

TEST(WindowState, TextBothWays) {
  // The first two states leave the last value at its default and the third sets it false, so both
  // ways of building a state make the trip. The second also takes a negative x and both other
  // flags set.
  for (const WindowState& state :
       {WindowState{100, 60, 1280, 960, false, false}, WindowState{-1920, 0, 640, 480, true, true},
        WindowState{0, 0, 640, 480, false, false, false}}) {
    const std::string text = FormatWindowState(state);
    std::string why;
    // A refused text gives an empty optional, which equals no state, so a failed parse fails here
    // too and prints its reason after the text.
    EXPECT_EQ(ParseWindowState(text, why), state) << text << why;
  }
}

TEST(WindowState, WhatIsNotItsTextIsNothing) {
  // The lines are read in a fixed order and the reason names the first one that does not fit: with
  // y before x the answer is "no x", though both are there. Each text is therefore good up to the
  // line it tests.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "not a window state"},
      {"\x89PNG\r\n", "not a window state"},
      {"tatitati window 2\nx 0\ny 0\nwidth 640\nheight 480\nfullscreen 0\n", "not a window state"},
      {"tatitati window 1\nx 0\ny 0\nwidth 0\nheight 480\nfullscreen 0\n", "no width"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640\nheight 99999999\nfullscreen 0\n", "no height"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640x\nheight 480\nfullscreen 0\n", "no width"},
      {"tatitati window 1\ny 0\nx 0\nwidth 640\nheight 480\nfullscreen 0\n", "no x"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640\nheight 480\nfullscreen yes\n", "no fullscreen"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640\nheight 480\n", "no fullscreen"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640\nheight 480\nfullscreen 0\n", "no look"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640\nheight 480\nfullscreen 0\nlook blur\n", "no look"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640\nheight 480\nfullscreen 0\nlook crt\n/etc/passwd\n",
       "more than"},
      {"tatitati window 1\nx 0\ny 0\nwidth 640\nheight 480\nfullscreen 0\nlook crt\nflash-warning "
       "no\n",
       "more than"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(ParseWindowState(c.text, why), std::nullopt) << c.text;
    // Only a part of the reason is looked for, so the words around it may change without breaking
    // the cases.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

// Saved into a folder it makes, read back; a damaged file is ignored with one line; no file is
// no state and no line.
TEST(WindowState, SavedAndLoaded) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tatitati-state-" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same id would spoil the first load, which needs
  // the file to be missing.
  std::filesystem::remove_all(dir);
  // Neither `dir` nor the folder inside it exists yet, so saving has to make both.
  const std::string path = (dir / "tatitati" / "window").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadWindowState(path), std::nullopt);
  const WindowState state{10, 20, 960, 720, false, true};
  SaveWindowState(path, state);
  EXPECT_EQ(LoadWindowState(path), state);
  // One capture spans the load without a file, the save and the load after it: all three must be
  // silent.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  {
    // The block closes the stream, so the damaged text is on disk before the next load.
    std::ofstream damaged(path, std::ios::trunc);
    damaged << "tatitati window 1\nx 1\n";
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadWindowState(path), std::nullopt);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "tatitati: ignoring " + path + " (no y there); the window opens as it does at first\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tatitati
