#pragma once

#include <array>
#include <optional>

#include "host/window/pacer.h"
#include "host/window/window.h"
#include "machine/display.h"
#include "run/intro_run.h"
#include "sequencer/demo.h"

union SDL_Event;

namespace tatitati {

// Plays runs in a window in real time: the frame sink that paces the virtual PC to the host's
// clock, the keys (Space pauses, Esc ends the run, F11 and Alt+Enter switch to and from
// fullscreen), and the end of the run.
class WindowPlayer final : public FrameSink, public SceneListener {
 public:
  // Opens the window; throws HostError when there is no display.
  explicit WindowPlayer(const WindowSettings& settings);

  // Plays the run `setup` describes (its sink and scene listener become this player's) and
  // returns the program's exit code: the intro's, or 0 when the user ended the run, which is
  // then told where it stopped. The window stays until the run's end has come in real time.
  int Play(RunSetup& setup);

  Window& window() { return window_; }

  void ShowFrame(const Frame& frame) override;
  void SceneStarted(Scene scene, Ticks time) override;

 private:
  // Waits, handling the window's events, until virtual time `t` is due; throws RunStopped{t}
  // when the user ends the run.
  void WaitFor(Ticks t);
  void Handle(const SDL_Event& event);
  void TogglePause();

  Window window_;
  Pacer pacer_;
  SceneListener* forward_ = nullptr;
  std::array<std::optional<Ticks>, 4> scene_starts_;
  bool stop_ = false;
  Ticks stopped_at_ = 0;
};

// Plays the run in a window (see WindowPlayer) and returns the program's exit code.
int PlayInWindow(const WindowSettings& settings, RunSetup& setup);

}  // namespace tatitati
