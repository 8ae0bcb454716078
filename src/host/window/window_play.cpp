#include "host/window/window_play.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/record/screenshot.h"
#include "look/crt_look.h"
#include "run/program.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// Below this the wait sleeps on the clock rather than on the window's events, whose timeout
// counts whole milliseconds.
constexpr HostNanos kFineWait = 2 * kNanosPerMillisecond;
constexpr HostNanos kNever = std::numeric_limits<HostNanos>::max();
constexpr Ticks kNoEnd = std::numeric_limits<Ticks>::max();
constexpr HostNanos kNoticeLasts = 2 * kNanosPerSecond;
constexpr HostNanos kStatusPeriod = 100 * kNanosPerMillisecond;
// While the window's renderer is being chosen, waits look for the answer this often.
constexpr HostNanos kChoiceCheck = 5 * kNanosPerMillisecond;

constexpr const char* kTitle = "TÄTITÄTI";

std::optional<ViewerCommand> CommandOf(const SDL_Keysym& key) {
  const bool alt = key.mod & KMOD_ALT;
  const bool ctrl = key.mod & KMOD_CTRL;
  const bool shift = key.mod & KMOD_SHIFT;
  switch (key.sym) {
    case SDLK_SPACE:
    case SDLK_p:
      return ViewerCommand::Pause;
    case SDLK_PERIOD:
      return ViewerCommand::StepForward;
    case SDLK_COMMA:
      return ViewerCommand::StepBack;
    case SDLK_RIGHT:
      return ViewerCommand::Forward;
    case SDLK_LEFT:
      return ViewerCommand::Back;
    case SDLK_PAGEDOWN:
      return ViewerCommand::NextScene;
    case SDLK_PAGEUP:
      return ViewerCommand::PreviousScene;
    case SDLK_HOME:
      return ViewerCommand::Start;
    case SDLK_s:
      return ViewerCommand::Screenshot;
    case SDLK_F5:
      if (ctrl) return ViewerCommand::Screenshot;
      break;
    case SDLK_i:
      return ViewerCommand::ToggleStatus;
    case SDLK_c:
      return ViewerCommand::ToggleLook;
    case SDLK_f:
    case SDLK_F11:
      return ViewerCommand::ToggleFullscreen;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (alt) return ViewerCommand::ToggleFullscreen;
      break;
    case SDLK_F1:
    case SDLK_QUESTION:
      return ViewerCommand::ToggleKeys;
    case SDLK_SLASH:
      if (shift) return ViewerCommand::ToggleKeys;
      break;
    case SDLK_ESCAPE:
    case SDLK_q:
      return ViewerCommand::End;
    default:
      break;
  }
  return std::nullopt;
}

bool IsModifier(SDL_Keycode key) {
  return (key >= SDLK_LCTRL && key <= SDLK_RGUI) || key == SDLK_CAPSLOCK ||
         key == SDLK_NUMLOCKCLEAR || key == SDLK_MODE;
}

// Moves go on while their key is held; switches do not flip with the key's repeats.
bool Repeats(ViewerCommand c) {
  switch (c) {
    case ViewerCommand::StepForward:
    case ViewerCommand::StepBack:
    case ViewerCommand::Forward:
    case ViewerCommand::Back:
    case ViewerCommand::NextScene:
    case ViewerCommand::PreviousScene:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowPlayer::WindowPlayer(const WindowSettings& o)
    : window_(o),
      aspect_(o.aspect),
      shots_dir_(o.shots_dir),
      pacer_(window_.refresh_period(), window_.vsync()) {}

WindowPlayer::WindowPlayer(const WindowSettings& o, std::unique_ptr<RendererProbe> probe)
    : window_(o, std::move(probe)),
      aspect_(o.aspect),
      shots_dir_(o.shots_dir),
      pacer_(window_.refresh_period(), window_.vsync()) {}

int WindowPlayer::Play(RunSetup& setup) {
  forward_ = setup.scenes;
  profile_ = setup.profile;
  if (!have_map_) map_ = MapRun(*setup.profile, setup.free_memory_bytes, setup.stop_at);
  if (setup.show_from) target_ = std::min(FirstFrameAt(*setup.show_from), map_.last_frame);
  Trace* trace = setup.trace;
  RunResult result;
  for (;;) {
    restart_ = false;
    holding_ = false;
    RunSetup run = setup;
    run.sink = this;
    run.scenes = this;
    run.trace = trace;
    run.show_from.reset();  // the player skips to its target itself
    run.show_last_screen = true;
    result = RunIntro(run);
    trace = nullptr;
    if (!restart_ && !stop_ && pacer_.started()) {
      holding_ = map_.ends_on_screen && window_.shown_frame() == map_.last_frame;
      if (holding_) {
        exit_code_ = result.exit_code;
        RefreshTitle();
      }
      try {
        WaitFor(holding_ ? kNoEnd : result.end_time, map_.last_frame + 1, holding_);
      } catch (const RunStopped&) {
      }
    }
    if (!restart_) break;
  }
  if (holding_) return ExitCodeOf(result);
  if (stop_)
    fmt::print(stderr, "tatitati: stopped at {}\n",
               DescribeRunTime(stopped_at_, map_.scene_starts));
  return ExitCodeOf(result);
}

void WindowPlayer::SceneStarted(Scene scene, Ticks time) {
  // Each run after a move back passes the scenes again; the listener hears of each once.
  auto& told = forwarded_[static_cast<int>(scene)];
  if (forward_ && !told) forward_->SceneStarted(scene, time);
  told = true;
}

void WindowPlayer::ShowFrame(const Frame& frame) {
  if (!target_) {
    if (!pacer_.started()) pacer_.Start(frame.time, HostNow());
    WaitFor(frame.time, frame.number, false);
    if (!target_) {
      const HostNanos now = HostNow();
      // The screen a program left is the last picture: it is always shown.
      const bool last_screen = map_.ends_on_screen && frame.number == map_.last_frame;
      if (!last_screen && !pacer_.ShouldPresent(frame.time, now)) return;
      // While it plays the status lines follow at a pace a reader can: 10 times a second.
      if (!status_ || now - status_drawn_ >= kStatusPeriod) {
        window_.SetOverlay(OverlayLines(frame.number, frame.time));
        status_drawn_ = now;
      }
      const bool presented = window_.Show(frame);
      if (presented) CheckLook();
      shown_time_ = frame.time;
      pacer_.Presented(now, presented ? std::optional(HostNow()) : std::nullopt);
      return;
    }
  }
  // A move: unseen up to its frame, which is shown at once; real time goes on from there.
  if (frame.number < *target_) return;
  target_.reset();
  pacer_.Start(frame.time, HostNow());
  Put(frame);
}

void WindowPlayer::Put(const Frame& frame) {
  window_.SetOverlay(OverlayLines(frame.number, frame.time));
  window_.Show(frame);
  CheckLook();
  shown_time_ = frame.time;
  pacer_.Presented(HostNow(), std::nullopt);
}

void WindowPlayer::CheckLook() {
  if (!window_.crt_too_small()) {
    told_too_small_ = false;
    return;
  }
  if (told_too_small_) return;
  told_too_small_ = true;
  Say(fmt::format("the crt look needs a picture at least {} rows high; showing it sharp",
                  CrtLook::kMinHeight));
  Notify("crt look: too small, sharp");
}

void WindowPlayer::WaitFor(Ticks t, int64_t pending, bool hold) {
  SDL_Event event;
  for (;;) {
    while (!target_ && !stop_ && window_.NextEvent(event, 0)) Handle(event);
    if (stop_) {
      stopped_at_ = t;
      throw RunStopped{t};
    }
    if (target_) {
      if (*target_ >= pending) return;
      restart_ = true;
      throw RunStopped{t};
    }
    if (window_.SettleRenderer()) {
      pacer_.SetVsync(window_.vsync());
      CheckLook();
    }
    const HostNanos now = HostNow();
    ExpireNotice(now);
    const bool waiting = pacer_.paused() || hold;
    if (!waiting && pacer_.Due(t) <= now) return;
    HostNanos until =
        std::min(waiting ? kNever : pacer_.Due(t), notice_until_ ? notice_until_ : kNever);
    if (window_.choosing_renderer()) until = std::min(until, now + kChoiceCheck);
    if (until == kNever) {
      if (window_.NextEvent(event, -1)) Handle(event);
      continue;
    }
    const HostNanos left = until - now;
    if (left > kFineWait) {
      const auto ms = static_cast<int>((left - kFineWait / 2) / kNanosPerMillisecond);
      if (window_.NextEvent(event, ms)) Handle(event);
    } else if (left > 0) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    }
  }
}

void WindowPlayer::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      stop_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window_.id()) return;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) stop_ = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        window_.Redraw();
        CheckLook();
      }
      return;
    case SDL_KEYDOWN: {
      const std::optional<ViewerCommand> command = CommandOf(event.key.keysym);
      if (!command) {
        // The last screen a program left stays until a key.
        if (holding_ && !event.key.repeat && !IsModifier(event.key.keysym.sym)) stop_ = true;
        return;
      }
      if (event.key.repeat && !Repeats(*command)) return;
      Do(*command);
      return;
    }
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
      return;
    default:
      if (observer_) observer_(event);
      return;
  }
}

void WindowPlayer::Do(ViewerCommand command) {
  switch (command) {
    case ViewerCommand::Pause:
      SetPaused(!pacer_.paused());
      if (pacer_.paused())
        Notify("paused");
      else
        Notify("");
      return;
    case ViewerCommand::Screenshot: {
      if (window_.shown_frame() < 0) return;
      try {
        const std::string path =
            SaveScreenshot(window_.shown_picture(), aspect_, shots_dir_, window_.crt_look());
        Say(fmt::format("saved {} (at {})", path, FormatClock(shown_time_)));
        Notify("saved " + path);
      } catch (const std::exception& e) {
        Say(e.what());
        Notify("screenshot not saved");
      }
      return;
    }
    case ViewerCommand::ToggleStatus:
      status_ = !status_;
      RefreshOverlay();
      return;
    case ViewerCommand::ToggleKeys:
      keys_ = !keys_;
      RefreshOverlay();
      return;
    case ViewerCommand::ToggleLook:
      window_.SetCrtLook(!window_.crt_look());
      told_too_small_ = false;
      window_.Redraw();
      CheckLook();
      return;
    case ViewerCommand::ToggleFullscreen:
      window_.ToggleFullscreen();
      CheckLook();
      return;
    case ViewerCommand::End:
      stop_ = true;
      return;
    default:
      break;
  }
  // A move, from the frame on screen.
  const int64_t shown = window_.shown_frame();
  if (shown < 0) return;
  const Move move = MoveFrom(shown, command, map_);
  if (move.pause && !pacer_.paused()) SetPaused(true);
  if (move.frame != shown) target_ = move.frame;
}

void WindowPlayer::SetPaused(bool paused) {
  const HostNanos now = HostNow();
  if (paused)
    pacer_.Pause(now);
  else
    pacer_.Resume(now);
  RefreshTitle();
  RefreshOverlay();
}

void WindowPlayer::RefreshTitle() {
  if (holding_)
    window_.SetTitle(fmt::format("{} (the intro ended with exit code {}; a key closes the window)",
                                 kTitle, exit_code_));
  else if (pacer_.paused())
    window_.SetTitle(fmt::format("{} (paused: Space resumes)", kTitle));
  else
    window_.SetTitle(kTitle);
}

void WindowPlayer::Notify(std::string text) {
  notice_ = std::move(text);
  notice_until_ = notice_.empty() ? 0 : HostNow() + kNoticeLasts;
  RefreshOverlay();
}

void WindowPlayer::ExpireNotice(HostNanos now) {
  if (notice_until_ == 0 || now < notice_until_) return;
  notice_.clear();
  notice_until_ = 0;
  RefreshOverlay();
}

std::vector<std::string> WindowPlayer::OverlayLines(int64_t number, Ticks time) const {
  std::vector<std::string> lines;
  if (status_) {
    const std::optional<Scene> scene = SceneAt(number, map_);
    lines.push_back(fmt::format("{:<7} {}", scene ? kSceneNames[static_cast<int>(*scene)] : "",
                                FormatClock(time)));
    lines.push_back(fmt::format("frame {} of {}", number, map_.last_frame + 1));
    lines.push_back(fmt::format("{}{}", profile_ ? profile_->name : std::string_view(),
                                pacer_.paused() ? "  paused" : ""));
  }
  if (!notice_.empty()) lines.push_back(notice_);
  if (keys_) {
    if (!lines.empty()) lines.emplace_back();
    for (const KeyHelp& k : kViewerKeys) lines.push_back(fmt::format("{:<17} {}", k.keys, k.what));
  }
  return lines;
}

void WindowPlayer::RefreshOverlay() {
  if (window_.shown_frame() < 0) return;
  if (window_.SetOverlay(OverlayLines(window_.shown_frame(), shown_time_))) window_.Redraw();
}

// The probe of the renderer is forked first, while the process has one thread; the map of the
// run is then found on a thread of its own while SDL opens the window, both before the first
// frame. The map is the same wherever it is found: an unseen run of the intro, which shares
// nothing with the window.
int PlayInWindow(const WindowSettings& o, RunSetup& setup) {
  std::unique_ptr<RendererProbe> probe = Window::StartProbe();
  std::optional<RunMap> map;
  std::exception_ptr failed;
  std::thread mapping([&] {
    try {
      map = MapRun(*setup.profile, setup.free_memory_bytes, setup.stop_at);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  std::optional<WindowPlayer> player;
  try {
    player.emplace(o, std::move(probe));
  } catch (...) {
    mapping.join();
    throw;
  }
  mapping.join();
  if (failed) std::rethrow_exception(failed);
  player->UseRunMap(*map);
  return player->Play(setup);
}

}  // namespace tatitati
