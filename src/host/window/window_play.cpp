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

#include "flash/flash_run.h"
#include "flash/flash_warning.h"
#include "host/record/screenshot.h"
#include "look/crt_look.h"
#include "run/cat.h"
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
constexpr HostNanos kFlashWarningLasts = 4 * kNanosPerSecond;
constexpr HostNanos kBarLasts = 1500 * kNanosPerMillisecond;
constexpr HostNanos kBarSpansCheck = 50 * kNanosPerMillisecond;
constexpr HostNanos kStatusPeriod = 100 * kNanosPerMillisecond;
// While the window's renderer is being chosen, waits look for the answer this often.
constexpr HostNanos kChoiceCheck = 5 * kNanosPerMillisecond;
// With a signal to look for (WindowSettings::interrupted), waits look for it this often.
constexpr HostNanos kSignalCheck = 50 * kNanosPerMillisecond;

// How long a click waits for its second click, as SDL counts a double-click.
HostNanos DoubleClickTime() {
  const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
  const int ms = hint && *hint ? SDL_atoi(hint) : 500;
  return static_cast<HostNanos>(std::max(ms, 1)) * kNanosPerMillisecond;
}

// A key by the name the viewer's table gives it (the web's KeyboardEvent.key names).
std::string KeyName(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_SPACE:
      return " ";
    case SDLK_RIGHT:
      return "ArrowRight";
    case SDLK_LEFT:
      return "ArrowLeft";
    case SDLK_UP:
      return "ArrowUp";
    case SDLK_DOWN:
      return "ArrowDown";
    case SDLK_PAGEDOWN:
      return "PageDown";
    case SDLK_PAGEUP:
      return "PageUp";
    case SDLK_HOME:
      return "Home";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_ESCAPE:
      return "Escape";
    case SDLK_F1:
      return "F1";
    case SDLK_F5:
      return "F5";
    case SDLK_F11:
      return "F11";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_SLASH:
      return key.mod & KMOD_SHIFT ? "?" : "/";
    default:
      if (key.sym > ' ' && key.sym < 127) return std::string(1, static_cast<char>(key.sym));
      return "";
  }
}

std::optional<ViewerCommand> CommandOf(const SDL_Keysym& key) {
  return CommandOfKey(KeyName(key), key.mod & KMOD_CTRL, key.mod & KMOD_ALT);
}

bool IsModifier(SDL_Keycode key) {
  return (key >= SDLK_LCTRL && key <= SDLK_RGUI) || key == SDLK_CAPSLOCK ||
         key == SDLK_NUMLOCKCLEAR || key == SDLK_MODE;
}

}  // namespace

WindowPlayer::WindowPlayer(const WindowSettings& o) : WindowPlayer(o, Window::StartProbe()) {}

WindowPlayer::WindowPlayer(const WindowSettings& o, std::unique_ptr<RendererProbe> probe)
    : window_(o, std::move(probe)), pacer_(window_.refresh_period(), window_.vsync()) {
  run_.speed = o.speed;
  run_.loop_all = o.loop;
  run_.loop_span = o.loop_span;
  run_.keep_open = o.keep_open;
  run_.interrupted = o.interrupted;
  flashes_.reduce = o.reduce_flashes;
  flashes_.warn = o.flash_warning;
  bar_.on_moves = o.osd_bar;
  sync_.asked = o.video_sync;
  shots_ = {o.aspect, o.shots_dir, o.outputs};
}

int WindowPlayer::Play(RunSetup& setup) {
  run_.scenes = setup.scenes;
  run_.profile = setup.profile;
  run_.free_memory_bytes = setup.free_memory_bytes;
  if (!run_.have_map)
    run_.map = setup.map ? StoppedAt(*setup.map, setup.stop_at)
                         : MapRun(*setup.profile, setup.free_memory_bytes, setup.stop_at);
  viewer_.emplace(run_.map);
  loop_.emplace(*viewer_, static_cast<ViewerHost&>(*this));
  if (flashes_.warn && !flashes_.reduce && !setup.show_from) WarnOfFlashes();
  if (flashes_.reduce && !flashes_.reducer)
    flashes_.reducer.emplace(FindSpansToReduce(*run_.profile, run_.free_memory_bytes));
  if (flashes_.reducer) flashes_.shown_reduced.assign(kScreenBytes, 0);
  UpdateSync(0, HostNow());
  if (setup.show_from) viewer_->StartAtFrame(FirstFrameAt(*setup.show_from));
  viewer_->SetSpeed(run_.speed);
  pacer_.SetSpeed(viewer_->speed());
  if (run_.loop_span)
    viewer_->SetLoop(FirstFrameAt(run_.loop_span->first), FirstFrameAt(run_.loop_span->second));
  else if (run_.loop_all)
    viewer_->SetLoop(viewer_->ReplayFrom(), run_.map.last_frame);
  Trace* trace = setup.trace;
  RunResult result;
  for (;;) {
    run_.restart = false;
    run_.holding = false;
    run_.kept_open = false;
    RunSetup run = setup;
    run.sink = this;
    run.scenes = this;
    run.trace = trace;
    run.show_from.reset();  // the player skips to its target itself
    run.show_last_screen = true;
    result = RunIntro(run);
    trace = nullptr;
    if (!run_.restart && !viewer_->ended() && pacer_.started()) {
      run_.holding = run_.map.ends_on_screen && window_.shown_frame() == run_.map.last_frame;
      if (run_.holding) {
        run_.exit_code = result.exit_code;
        RefreshTitle();
      }
      try {
        loop_->Wait(run_.holding ? kNoEnd : result.end_time, run_.map.last_frame + 1,
                    run_.holding ? Until::Ended : Until::Due);
        if (!run_.holding && viewer_->LoopBack(run_.map.last_frame + 1)) {
          run_.restart = true;  // a loop that ends with the run: from its start again
        } else if (run_.keep_open && !run_.holding) {
          // The run's end has come: the last frame stays, paused, and moves still play.
          run_.kept_open = true;
          viewer_->SetPaused(true);
          SyncPause();
          loop_->Wait(kNoEnd, run_.map.last_frame + 1, Until::Ended);
        }
      } catch (const RunStopped&) {
      }
    }
    if (!run_.restart) break;
  }
  if (run_.holding) return ExitCodeOf(result);
  if (viewer_->ended())
    Say(Cat("stopped at ",
            DescribeRunTime(viewer_->shown() >= 0 ? viewer_->shown_time() : run_.stopped_at,
                            run_.map.scene_starts)));
  return ExitCodeOf(result);
}

void WindowPlayer::SceneStarted(Scene scene, Ticks time) {
  // Each run after a move back passes the scenes again; the listener hears of each once.
  auto& told = run_.told[static_cast<int>(scene)];
  if (run_.scenes && !told) run_.scenes->SceneStarted(scene, time);
  told = true;
}

void WindowPlayer::Arrived(const Frame& frame) {
  // Every frame of the run, in order, the unseen ones too.
  flashes_.reduced = flashes_.reducer
                         ? flashes_.reducer->Apply(frame.time, frame.indices, frame.palette)
                         : nullptr;
}

void WindowPlayer::ShowMoved(const Frame& frame) {
  // A move: unseen up to its frame, which is shown at once; real time goes on from there.
  pacer_.Start(frame.time, HostNow());
  Put(frame);
}

void WindowPlayer::AwaitFrame(ViewerLoop& loop, const Frame& frame) {
  if (!pacer_.started()) pacer_.Start(frame.time, HostNow());
  if (blending())
    BlendUntil(frame);
  else
    loop.Wait(frame.time, frame.number);
}

void WindowPlayer::ShowInTime(const Frame& frame) {
  const HostNanos now = HostNow();
  // The screen a program left is the last picture: it is always shown, as is the last frame
  // the window is to stay on.
  const bool last_screen =
      (run_.map.ends_on_screen || run_.keep_open) && frame.number == run_.map.last_frame;
  if (blending() && !last_screen) {
    // Shown by the refreshes it spans, mixed, as the frames after it come.
    sync_.blender.Add(frame, flashes_.reduce ? flashes_.reduced : nullptr);
    AfterPresent(frame);
    return;
  }
  if (!last_screen && !pacer_.ShouldPresent(frame.time, now)) return;
  // While it plays the status lines follow at a pace a reader can: 10 times a second.
  if (!view_.status || now - view_.status_drawn >= kStatusPeriod) {
    window_.SetOverlay(OverlayLines(frame.number, frame.time), OverlayAtBottom());
    view_.status_drawn = now;
  }
  UpdateBar(frame.number);
  const bool presented = Present(frame);
  if (presented) CheckLook();
  viewer_->Showing(frame.number, frame.time);
  pacer_.Presented(now, presented ? std::optional(HostNow()) : std::nullopt);
  AfterPresent(frame);
}

void WindowPlayer::Put(const Frame& frame) {
  if (inspect_.open) {
    // A move while inspecting: the new frame is explained before it is shown.
    inspect_.inspector.Inspect(*run_.profile, run_.free_memory_bytes, frame.number);
    window_.SetMarks(inspect_.inspector.Marks());
  }
  window_.SetOverlay(OverlayLines(frame.number, frame.time), OverlayAtBottom());
  UpdateBar(frame.number);
  Present(frame);
  CheckLook();
  viewer_->Showing(frame.number, frame.time);
  pacer_.Presented(HostNow(), std::nullopt);
  if (blending()) {
    sync_.blender.Clear();
    sync_.blender.Add(frame, flashes_.reduce ? flashes_.reduced : nullptr);
  }
}

bool WindowPlayer::Present(const Frame& frame) {
  if (flashes_.reducer) {
    // Kept for the key: the frame on screen's other picture.
    flashes_.shown_differs = flashes_.reduced != nullptr;
    if (flashes_.reduced)
      std::copy(flashes_.reduced, flashes_.reduced + kScreenBytes, flashes_.shown_reduced.begin());
  }
  return window_.Show(frame, flashes_.reduce ? flashes_.reduced : nullptr);
}

void WindowPlayer::ToggleFlashes() {
  if (!flashes_.reduce && window_.crt_look()) {
    // The look draws the frame's own colours, not the reduced picture's.
    window_.SetCrtLook(false);
    view_.told_too_small = false;
  }
  if (!flashes_.reducer) {
    // The first time: the spans from an unseen analysis of the run, then the run again from its
    // start, its filter fed every frame, to the frame on screen.
    flashes_.reducer.emplace(FindSpansToReduce(*run_.profile, run_.free_memory_bytes));
    flashes_.shown_reduced.assign(kScreenBytes, 0);
    flashes_.shown_differs = false;
    flashes_.reduce = true;
    viewer_->ReplayToShown();
    window_.Redraw();
    return;
  }
  flashes_.reduce = !flashes_.reduce;
  if (window_.shown_frame() >= 0)
    window_.Show(window_.shown_picture(), flashes_.reduce && flashes_.shown_differs
                                              ? flashes_.shown_reduced.data()
                                              : nullptr);
  else
    window_.Redraw();
}

void WindowPlayer::CheckLook() {
  if (!window_.crt_too_small()) {
    view_.told_too_small = false;
    return;
  }
  if (view_.told_too_small) return;
  view_.told_too_small = true;
  Say(fmt::format("the crt look needs a picture at least {} rows high; showing it sharp",
                  CrtLook::kMinHeight));
  Notify("crt look: too small, sharp");
}

bool WindowPlayer::TakeInput() {
  SDL_Event event;
  if (!window_.NextEvent(event, 0)) return false;
  Handle(event);
  return true;
}

void WindowPlayer::AfterInput() {
  if (run_.interrupted && run_.interrupted()) viewer_->End();
}

void WindowPlayer::Stop(Ticks t) {
  run_.stopped_at = t;
  throw RunStopped{t};
}

void WindowPlayer::Replay(Ticks t) {
  run_.restart = true;
  throw RunStopped{t};
}

void WindowPlayer::Upkeep(Ticks t) {
  if (window_.SettleRenderer()) {
    pacer_.SetVsync(window_.vsync());
    UpdateSync(t, HostNow());
    CheckLook();
  }
  const HostNanos now = HostNow();
  ExpireNotice(now);
  ExpireBar(now);
  TakeClick(now);
}

bool WindowPlayer::Ready(Ticks t, Until until) {
  switch (until) {
    case Until::Due:
      return !pacer_.paused() && pacer_.Due(t) <= HostNow();
    case Until::Resumed:
      return !pacer_.paused();
    case Until::Ended:
      return false;
  }
  return false;
}

void WindowPlayer::Idle(Ticks t, Until until) {
  const HostNanos now = HostNow();
  const bool waiting = pacer_.paused() || until != Until::Due;
  HostNanos wake = std::min(waiting ? kNever : pacer_.Due(t), NextTimer());
  if (window_.choosing_renderer()) wake = std::min(wake, now + kChoiceCheck);
  if (run_.interrupted) wake = std::min(wake, now + kSignalCheck);
  SDL_Event event;
  if (wake == kNever) {
    if (window_.NextEvent(event, -1)) Handle(event);
    return;
  }
  const HostNanos left = wake - now;
  if (left > kFineWait) {
    const auto ms = static_cast<int>((left - kFineWait / 2) / kNanosPerMillisecond);
    if (window_.NextEvent(event, ms)) Handle(event);
  } else if (left > 0) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(left));
  }
}

void WindowPlayer::Handle(const SDL_Event& event) {
  TakeClick(HostNow());  // however many events come, a click's time is kept
  switch (event.type) {
    case SDL_QUIT:
      viewer_->End();
      return;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window_.id()) return;
      window_.FitWhenFramed();
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) viewer_->End();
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
        if (run_.holding && !event.key.repeat && !IsModifier(event.key.keysym.sym)) viewer_->End();
        return;
      }
      Do(*command, event.key.repeat);
      return;
    }
    case SDL_MOUSEMOTION:
      if (inspect_.open && event.motion.windowID == window_.id())
        PointAt(event.motion.x, event.motion.y);
      if (input_.dragging && (event.motion.state & SDL_BUTTON_LMASK)) {
        if (const auto at = window_.SeekBarAt(event.motion.x, event.motion.y, true)) {
          viewer_->MoveTo(SeekBarFrame(run_.map, *at));
          ShowBar();
        }
      }
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.windowID != window_.id() || event.button.button != SDL_BUTTON_LEFT) return;
      // The inspector holds the pause: a click does not play on. On one of the frame's calls in
      // the panel it chooses that call; elsewhere it pins the panel to the pixel or entry there
      // (so that the pointer can go to the panel), or lets it follow the pointer again.
      if (inspect_.open) {
        const std::optional<int> line = window_.OverlayLineAt(event.button.x, event.button.y);
        if (line) {
          if (inspect_.inspector.ChooseListed(*line)) RefreshOverlay();
          return;
        }
        inspect_.pinned = false;
        PointAt(event.button.x, event.button.y);
        inspect_.pinned = inspect_.inspector.Marks().pixel || inspect_.inspector.Marks().entry;
        return;
      }
      // On the seek bar a click or a drag moves there.
      if (const auto at = window_.SeekBarAt(event.button.x, event.button.y)) {
        input_.dragging = true;
        input_.click_at = 0;
        viewer_->MoveTo(SeekBarFrame(run_.map, *at));
        ShowBar();
        return;
      }
      // A click pauses once the time of a double-click has passed without a second click; a
      // double-click switches fullscreen instead, and the run neither pauses nor resumes.
      if (event.button.clicks >= 2) {
        input_.click_at = 0;
        if (event.button.clicks == 2) Do(ViewerCommand::ToggleFullscreen);
      } else {
        input_.click_at = HostNow() + DoubleClickTime();
      }
      return;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != window_.id()) return;
      const int y =
          event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      if (y != 0) Do(y > 0 ? ViewerCommand::Forward : ViewerCommand::Back);
      return;
    }
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) input_.dragging = false;
      return;
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return;
    default:
      if (input_.observer) input_.observer(event);
      return;
  }
}

void WindowPlayer::Do(ViewerCommand command, bool repeat) {
  if (command == ViewerCommand::Leave)
    command = LeaveCommand(window_.fullscreen(), view_.keys, inspect_.open);
  const bool was_paused = viewer_->paused();
  const std::optional<ViewerCommand> todo = viewer_->Command(command, repeat);
  if (viewer_->paused() != was_paused) SyncPause();
  if (!todo) return;
  switch (*todo) {
    case ViewerCommand::Pause:
      if (inspect_.open && !viewer_->paused()) CloseInspector();  // playing again
      // With the status lines on, they say it.
      Notify(viewer_->paused() && !view_.status ? "paused" : "");
      return;
    case ViewerCommand::Screenshot: {
      if (window_.shown_frame() < 0) return;
      try {
        const std::string path =
            SaveScreenshot(window_.shown_picture(), shots_.aspect, shots_.dir, window_.crt_look(),
                           window_.shown_pixels(), shots_.outputs);
        Say(fmt::format("saved {} (at {})", path, FormatClock(viewer_->shown_time())));
        Notify("saved " + path);
      } catch (const std::exception& e) {
        Say(e.what());
        Notify("screenshot not saved");
      }
      return;
    }
    case ViewerCommand::ToggleStatus:
      view_.status = !view_.status;
      if (view_.status && view_.notice == "paused") view_.notice.clear();
      RefreshOverlay();
      return;
    case ViewerCommand::ToggleKeys:
      view_.keys = !view_.keys;
      RefreshOverlay();
      return;
    case ViewerCommand::ToggleLook:
      if (flashes_.reduce) {
        // The look draws the frame's own colours: it would bring the flashes back.
        Notify("crt look: not with reduced flashing");
        return;
      }
      window_.SetCrtLook(!window_.crt_look());
      view_.told_too_small = false;
      window_.Redraw();
      CheckLook();
      return;
    case ViewerCommand::ToggleFlashes:
      ToggleFlashes();
      Notify(flashes_.reduce ? "reduced flashing" : "original picture");
      return;
    case ViewerCommand::ToggleFullscreen:
      window_.ToggleFullscreen();
      // In or out of a mode of the display's own (--refresh): its rate from here on.
      pacer_.SetRefreshPeriod(window_.refresh_period());
      UpdateSync(viewer_->shown_time(), HostNow());
      CheckLook();
      return;
    case ViewerCommand::ToggleInspector:
      if (inspect_.open)
        CloseInspector();
      else
        OpenInspector();
      return;
    case ViewerCommand::SlowDown:
    case ViewerCommand::SpeedUp:
    case ViewerCommand::NormalSpeed:
      // Real time goes on at the new pace from the frame on screen.
      pacer_.SetSpeed(viewer_->speed());
      if (pacer_.started()) pacer_.Start(viewer_->shown_time(), HostNow());
      Notify("speed " + FormatSpeed(viewer_->speed()));
      return;
    case ViewerCommand::AbLoop:
      TellLoop();
      return;
    case ViewerCommand::PreviousCall:
    case ViewerCommand::NextCall:
      if (!inspect_.open) return;
      inspect_.inspector.Choose(*todo == ViewerCommand::NextCall ? 1 : -1);
      RefreshOverlay();
      return;
    default:
      ShowBar();  // a move: the viewer has its frame; the run goes there
      return;
  }
}

// Opens on the frame on screen, paused, explaining the pixel under the mouse if it is on one.
void WindowPlayer::OpenInspector() {
  if (window_.shown_frame() < 0) return;
  inspect_.open = true;
  bar_.until = 0;
  window_.SetSeekBar(std::nullopt);
  if (!viewer_->paused()) {
    viewer_->SetPaused(true);
    SyncPause();
  }
  inspect_.inspector.Inspect(*run_.profile, run_.free_memory_bytes, window_.shown_frame());
  int x = 0, y = 0;
  const bool over = SDL_GetMouseFocus() == SDL_GetWindowFromID(window_.id());
  if (over) SDL_GetMouseState(&x, &y);
  inspect_.inspector.PointAt(over ? window_.PixelAt(x, y) : std::nullopt, std::nullopt);
  RefreshOverlay();
}

void WindowPlayer::CloseInspector() {
  inspect_.open = false;
  inspect_.pinned = false;
  inspect_.inspector.Close();
  window_.SetMarks({});
  window_.SetOverlay(OverlayLines(window_.shown_frame(), viewer_->shown_time()), false);
  window_.Redraw();
}

void WindowPlayer::PointAt(int x, int y) {
  if (inspect_.pinned) return;
  const std::optional<int> pixel = window_.PixelAt(x, y);
  const std::optional<int> entry = window_.PaletteEntryAt(x, y);
  const InspectorMarks before = inspect_.inspector.Marks();
  if (pixel == before.pixel && entry == before.entry) return;
  inspect_.inspector.PointAt(pixel, entry);
  RefreshOverlay();
}

bool WindowPlayer::OverlayAtBottom() const {
  return inspect_.open && inspect_.inspector.PanelAtBottom();
}

void WindowPlayer::SyncPause() {
  const HostNanos now = HostNow();
  // A blend's mix gives way to the frame itself while paused.
  if (viewer_->paused() && blending() && !sync_.blender.empty()) {
    const Frame newest = sync_.blender.newest();
    window_.Show(newest, sync_.blender.newest_pixels());
    viewer_->Showing(newest.number, newest.time);
  }
  if (viewer_->paused())
    pacer_.Pause(now);
  else
    pacer_.Resume(now);
  // The bar stays while paused, and goes a moment after playing again.
  if (viewer_->paused() && !inspect_.open)
    ShowBar();
  else if (window_.seek_bar_shown())
    bar_.until = now + kBarLasts;
  RefreshTitle();
  RefreshOverlay();
}

void WindowPlayer::RefreshTitle() {
  if (run_.holding)
    window_.SetTitle(
        fmt::format("{} (the intro ended with exit code {}; Esc or q closes the window)", kTitle,
                    run_.exit_code));
  else if (run_.kept_open && pacer_.paused())
    window_.SetTitle(
        fmt::format("{} (the end, paused on the last frame: Esc or q closes)", kTitle));
  else if (pacer_.paused())
    window_.SetTitle(fmt::format("{} (paused: Space resumes)", kTitle));
  else
    window_.SetTitle(kTitle);
}

void WindowPlayer::Notify(std::string text) {
  view_.notice = std::move(text);
  view_.notice_until = view_.notice.empty() ? 0 : HostNow() + kNoticeLasts;
  RefreshOverlay();
}

void WindowPlayer::WarnOfFlashes() {
  if (!flashes_.have_flashing) {
    FlashRunSettings settings;
    settings.profile = run_.profile;
    settings.free_memory_bytes = run_.free_memory_bytes;
    const FlashReport report = MeasureFlashes(settings);
    flashes_.flashing = FlashingSpans(report);
    flashes_.flashing_starts = report.scene_starts;
    flashes_.have_flashing = true;
  }
  if (flashes_.flashing.empty()) return;
  Say(FlashWarningLine(flashes_.flashing, flashes_.flashing_starts));
  window_.SetOverlay(FlashWarningLines(flashes_.flashing, flashes_.flashing_starts));
  window_.Redraw();
  const HostNanos until = HostNow() + kFlashWarningLasts;
  SDL_Event event;
  for (bool waiting = true; waiting;) {
    const HostNanos left = until - HostNow();
    if (left <= 0) break;
    if (!window_.NextEvent(event, static_cast<int>(left / kNanosPerMillisecond) + 1)) continue;
    switch (event.type) {
      case SDL_QUIT:
        viewer_->End();
        waiting = false;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID != window_.id()) break;
        window_.FitWhenFramed();
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          viewer_->End();
          waiting = false;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          window_.Redraw();
        }
        break;
      case SDL_KEYDOWN: {
        if (event.key.repeat || IsModifier(event.key.keysym.sym)) break;
        const std::optional<ViewerCommand> command = CommandOf(event.key.keysym);
        if (command == ViewerCommand::ToggleFlashes) flashes_.reduce = true;
        if (command == ViewerCommand::End || command == ViewerCommand::Leave) viewer_->End();
        waiting = false;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        waiting = event.button.windowID != window_.id();
        break;
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEWHEEL:
        break;
      default:
        if (input_.observer) input_.observer(event);
        break;
    }
  }
  window_.SetOverlay({});
  if (flashes_.reduce) Notify("reduced flashing");
}

// The loop's times on the terminal, as --from takes them, and on the screen.
void WindowPlayer::TellLoop() {
  const std::optional<Viewer::Loop>& loop = viewer_->loop();
  if (!loop) {
    Say("A-B loop off");
    Notify("loop off");
    return;
  }
  const std::string a = DescribeRunTime(FrameTime(loop->a, run_.map), run_.map.scene_starts);
  if (!loop->b) {
    Say(fmt::format("A-B loop from {}; l again sets its end", a));
    Notify("loop A " + FormatClock(FrameTime(loop->a, run_.map)));
    return;
  }
  Say(fmt::format("A-B loop from {} to {}", a,
                  DescribeRunTime(FrameTime(*loop->b, run_.map), run_.map.scene_starts)));
  Notify(fmt::format("loop {} - {}", FormatClock(FrameTime(loop->a, run_.map)),
                     FormatClock(FrameTime(*loop->b, run_.map))));
}

void WindowPlayer::ShowBar() {
  if (!bar_.on_moves || inspect_.open || window_.shown_frame() < 0) return;
  bar_.until = viewer_->paused() ? 0 : HostNow() + kBarLasts;
  if (!bar_.spans.valid() && bar_.flashing.empty()) {
    // The flashing spans, as the warning names them, found once on a thread of their own.
    const Profile* profile = run_.profile;
    const uint32_t free_memory = run_.free_memory_bytes;
    bar_.spans = std::async(std::launch::async, [profile, free_memory] {
      FlashRunSettings settings;
      settings.profile = profile;
      settings.free_memory_bytes = free_memory;
      std::vector<std::pair<Ticks, Ticks>> spans;
      for (const ReducedSpan& s : FlashingSpans(MeasureFlashes(settings)))
        spans.emplace_back(s.start, s.end);
      return spans;
    });
  }
  window_.SetSeekBar(SeekBarLook{});
  UpdateBar(viewer_->target().value_or(window_.shown_frame()));
  window_.Redraw();
}

void WindowPlayer::UpdateBar(int64_t shown) {
  if (!window_.seek_bar_shown()) return;
  if (bar_.spans.valid() &&
      bar_.spans.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    bar_.flashing = bar_.spans.get();
  window_.SetSeekBar(SeekBarOf(run_.map, shown, bar_.flashing));
}

void WindowPlayer::ExpireBar(HostNanos now) {
  if (bar_.spans.valid() && window_.seek_bar_shown() &&
      bar_.spans.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    UpdateBar(window_.shown_frame());
    window_.Redraw();
  }
  if (bar_.until == 0 || now < bar_.until) return;
  bar_.until = 0;
  if (viewer_->paused() || input_.dragging) return;
  window_.SetSeekBar(std::nullopt);
  window_.Redraw();
}

void WindowPlayer::TakeClick(HostNanos now) {
  if (input_.click_at == 0 || now < input_.click_at) return;
  input_.click_at = 0;
  Do(ViewerCommand::Pause);
}

HostNanos WindowPlayer::NextTimer() const {
  HostNanos next = kNever;
  for (const HostNanos at : {view_.notice_until, input_.click_at, bar_.until})
    if (at != 0) next = std::min(next, at);
  // The seek bar's flashing spans, while they are being found: looked for now and then.
  if (bar_.spans.valid() && window_.seek_bar_shown())
    next = std::min(next, HostNow() + kBarSpansCheck);
  return next;
}

void WindowPlayer::ExpireNotice(HostNanos now) {
  if (view_.notice_until == 0 || now < view_.notice_until) return;
  view_.notice.clear();
  view_.notice_until = 0;
  RefreshOverlay();
}

std::vector<std::string> WindowPlayer::OverlayLines(int64_t number, Ticks time) const {
  if (inspect_.open) {
    std::vector<std::string> lines = inspect_.inspector.PanelLines();
    if (!view_.notice.empty()) {
      lines.emplace_back();
      lines.push_back(view_.notice);
    }
    if (view_.keys) {
      lines.emplace_back();
      for (const std::string& line : KeyHelpLines()) lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> lines;
  if (view_.status) {
    const std::optional<Scene> scene = SceneAt(number, run_.map);
    lines.push_back(fmt::format("{:<7} {}", scene ? kSceneNames[static_cast<int>(*scene)] : "",
                                FormatClock(time)));
    lines.push_back(fmt::format("f{} of f{}", number, run_.map.last_frame));
    lines.push_back(fmt::format("{}{}{}", run_.profile ? run_.profile->name : std::string_view(),
                                flashes_.reduce ? "  reduced" : "",
                                pacer_.paused() ? "  paused" : ""));
    lines.push_back(sync_.line);
    const std::optional<Viewer::Loop>& loop = viewer_->loop();
    if (viewer_->speed() != 1.0 || loop)
      lines.push_back(fmt::format(
          "{}{}{}",
          viewer_->speed() != 1.0 ? "speed " + FormatSpeed(viewer_->speed()) : std::string(),
          viewer_->speed() != 1.0 && loop ? "  " : "",
          !loop     ? std::string()
          : loop->b ? fmt::format("loop f{}-f{}", loop->a, *loop->b)
                    : fmt::format("loop f{}-", loop->a)));
  }
  if (!view_.notice.empty()) lines.push_back(view_.notice);
  if (view_.keys) {
    // Below the status the help follows at once: at --scale 1 the picture's height holds both
    // only so.
    if (!lines.empty() && !view_.status) lines.emplace_back();
    for (const std::string& line : KeyHelpLines()) lines.push_back(line);
    if (!view_.status) {
      lines.emplace_back();
      lines.push_back(sync_.line);
    }
  }
  return lines;
}

// The inspector's marks follow the pointer and the chosen call: with them the picture is drawn
// again.
void WindowPlayer::RefreshOverlay() {
  if (window_.shown_frame() < 0) return;
  if (inspect_.open) {
    window_.SetMarks(inspect_.inspector.Marks());
    // The panel never covers the pixel it explains: where no place for it is free, it lists
    // fewer of the frame's calls, and then its lines one row each, cut (the whole text is
    // --explain's, and larger windows').
    const struct {
      int listed;
      bool cut;
    } tries[] = {{8, false}, {4, false}, {2, false}, {0, false}, {2, true}, {0, true}};
    for (const auto& attempt : tries) {
      inspect_.inspector.SetCallsListed(attempt.listed);
      std::vector<std::string> lines = OverlayLines(window_.shown_frame(), viewer_->shown_time());
      const auto columns = static_cast<std::size_t>(std::max(4, window_.OverlayColumnsNow()));
      if (attempt.cut)
        for (std::string& line : lines)
          if (line.size() > columns) line = line.substr(0, columns - 1) + "~";
      window_.SetOverlay(lines, OverlayAtBottom());
      if (!window_.OverlayCoversPixel()) break;
    }
    window_.Redraw();
    return;
  }
  if (window_.SetOverlay(OverlayLines(window_.shown_frame(), viewer_->shown_time()), false))
    window_.Redraw();
}

// The probe of the renderer is forked first, while the process has one thread; the map of the
// run is then found on a thread of its own while SDL opens the window, both before the first
// frame. The map is the same wherever it is found: an unseen run of the intro, which shares
// nothing with the window.
int PlayInWindow(const WindowSettings& given, RunSetup& setup) {
  std::unique_ptr<RendererProbe> probe = Window::StartProbe();
  // The window opens as it was left, unless the command line says how, and is kept as it is
  // left now.
  const std::string state_path = WindowStatePath();
  WindowSettings o = given;
  if (!state_path.empty()) o.outputs.push_back(state_path);
  o.remembered = LoadWindowState(state_path);
  // The crt look is not drawn over the reduced-flash picture: that starts sharp.
  if (o.remembered && !o.look_given && !o.reduce_flashes) o.crt_look = o.remembered->crt_look;
  std::optional<RunMap> map;
  std::vector<ReducedSpan> spans;
  // The warning before the flashing, unless the state file turns it off.
  if (o.remembered && !o.remembered->flash_warning) o.flash_warning = false;
  const bool warn = o.flash_warning && !o.reduce_flashes && !setup.show_from;
  std::vector<ReducedSpan> flashing;
  SceneStarts flashing_starts;
  std::exception_ptr failed;
  std::thread mapping([&] {
    try {
      map = setup.map ? StoppedAt(*setup.map, setup.stop_at)
                      : MapRun(*setup.profile, setup.free_memory_bytes, setup.stop_at);
      if (o.reduce_flashes) spans = FindSpansToReduce(*setup.profile, setup.free_memory_bytes);
      if (warn) {
        FlashRunSettings settings;
        settings.profile = setup.profile;
        settings.free_memory_bytes = setup.free_memory_bytes;
        const FlashReport report = MeasureFlashes(settings);
        flashing = FlashingSpans(report);
        flashing_starts = report.scene_starts;
      }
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
  if (o.reduce_flashes) player->UseReducedSpans(std::move(spans));
  if (warn) player->UseFlashingSpans(std::move(flashing), flashing_starts);
  const int exit_code = player->Play(setup);
  WindowState state = player->window().State();
  state.flash_warning = !o.remembered || o.remembered->flash_warning;
  SaveWindowState(state_path, state);
  return exit_code;
}

}  // namespace tatitati
