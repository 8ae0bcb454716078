#include "host/window/window_play.h"

#include <SDL.h>
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <thread>

#include "run/program.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// Below this the wait sleeps on the clock rather than on the window's events, whose timeout
// counts whole milliseconds.
constexpr HostNanos kFineWait = 2 * kNanosPerMillisecond;

}  // namespace

WindowPlayer::WindowPlayer(const WindowSettings& o)
    : window_(o), pacer_(window_.refresh_period(), window_.vsync()) {}

int WindowPlayer::Play(RunSetup& setup) {
  forward_ = setup.scenes;
  setup.sink = this;
  setup.scenes = this;
  const RunResult result = RunIntro(setup);
  if (!stop_ && pacer_.started()) {
    try {
      WaitFor(result.end_time);
    } catch (const RunStopped&) {
    }
  }
  if (stop_)
    fmt::print(stderr, "tatitati: stopped at {}\n", DescribeRunTime(stopped_at_, scene_starts_));
  return ExitCodeOf(result);
}

void WindowPlayer::SceneStarted(Scene scene, Ticks time) {
  scene_starts_[static_cast<int>(scene)] = time;
  if (forward_) forward_->SceneStarted(scene, time);
}

void WindowPlayer::ShowFrame(const Frame& frame) {
  if (!pacer_.started()) pacer_.Start(frame.time, HostNow());
  WaitFor(frame.time);
  const HostNanos now = HostNow();
  if (!pacer_.ShouldPresent(frame.time, now)) return;
  const bool presented = window_.Show(frame);
  pacer_.Presented(now, presented ? std::optional(HostNow()) : std::nullopt);
}

void WindowPlayer::WaitFor(Ticks t) {
  SDL_Event event;
  for (;;) {
    while (window_.NextEvent(event, 0)) Handle(event);
    if (stop_) {
      stopped_at_ = t;
      throw RunStopped{t};
    }
    if (pacer_.paused()) {
      if (window_.NextEvent(event, -1)) Handle(event);
      continue;
    }
    const HostNanos left = pacer_.Due(t) - HostNow();
    if (left <= 0) return;
    if (left > kFineWait) {
      const auto ms = static_cast<int>((left - kFineWait / 2) / kNanosPerMillisecond);
      if (window_.NextEvent(event, ms)) Handle(event);
    } else {
      std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    }
  }
}

void WindowPlayer::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      stop_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window_.id()) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) stop_ = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        window_.Redraw();
      break;
    case SDL_KEYDOWN:
      if (event.key.repeat) break;
      switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
          stop_ = true;
          break;
        case SDLK_SPACE:
          TogglePause();
          break;
        case SDLK_F11:
          window_.ToggleFullscreen();
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          if (event.key.keysym.mod & KMOD_ALT) window_.ToggleFullscreen();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void WindowPlayer::TogglePause() {
  const HostNanos now = HostNow();
  if (pacer_.paused())
    pacer_.Resume(now);
  else
    pacer_.Pause(now);
  window_.SetPaused(pacer_.paused());
}

int PlayInWindow(const WindowSettings& o, RunSetup& setup) {
  WindowPlayer player(o);
  return player.Play(setup);
}

}  // namespace tatitati
