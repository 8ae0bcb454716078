#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flash/flash_reducer.h"
#include "host/window/frame_blender.h"
#include "host/window/inspector.h"
#include "host/window/pacer.h"
#include "host/window/window.h"
#include "intro/demo.h"
#include "machine/display.h"
#include "run/intro_run.h"
#include "run/run_map.h"
#include "run/viewer.h"
#include "run/viewer_keys.h"

union SDL_Event;

namespace tatitati {

// Plays runs in a window in real time and lets the user move in them: the frame sink that
// paces the virtual PC to the host's clock, the keys (kViewerKeys), screenshots, the status
// lines, and the end of the run.
//
// Every move shows exactly the frame a headless run shows at that retrace. The Viewer decides
// where a key or the mouse goes: a move on lets the run go on fast and unseen to the frame; a
// move back ends the run (RunStopped) and starts it again from its start, unseen up to the
// frame. From there it plays in real time again, or stays paused if it was. The mouse is a
// player's: a click pauses, a double-click switches fullscreen, the wheel moves 5 s.
//
// The inspector (k) pauses and explains the frame on screen: the panel says what made the pixel
// under the mouse, or the palette strip's entry under it, as `--explain` does, and lists the
// frame's own calls, Up and Down (or a click on one) lighting up the pixels of one. A click on
// the picture pins the panel to that pixel, another lets it follow the mouse again. Playing
// again closes it.
//
// The reduced-flash picture is a recording's (FlashReducer): its filter has a memory, so it is
// given every frame of each run from the start, the unseen ones too, and a frame's reduced
// picture is the same wherever playing started. Once it is on, it stays fed while the original
// is shown, so that the key switches between the two at once.
class WindowPlayer final : public FrameSink, public SceneListener {
 public:
  // Opens the window; throws HostError when there is no display.
  explicit WindowPlayer(const WindowSettings& settings);
  // With the window's probe of the renderer started before (Window::StartProbe).
  WindowPlayer(const WindowSettings& settings, std::unique_ptr<RendererProbe> probe);
  // The map of the run Play is given, found before (MapRun of its setup), so that Play need not.
  void UseRunMap(const RunMap& map) {
    map_ = map;
    have_map_ = true;
  }
  // The spans of the reduced-flash picture (FindSpansToReduce of the run's setup), found before,
  // so that Play need not.
  void UseReducedSpans(std::vector<ReducedSpan> spans) { reducer_.emplace(std::move(spans)); }
  // Where the run flashes (FlashingSpans of its analysis), found before, for the warning before
  // a run from the start, so that Play need not.
  void UseFlashingSpans(std::vector<ReducedSpan> spans, const SceneStarts& starts) {
    flashing_ = std::move(spans);
    flashing_starts_ = starts;
    have_flashing_ = true;
  }

  // Plays the run `setup` describes and returns the program's exit code: the intro's, or 0
  // when the user ended the run, which is then told where it stopped (the time of the frame
  // on screen). The window stays until the run's end has come in real time; a program that
  // ended with its picture on the screen (the memory check's end) leaves it there until a key
  // or closing; with keep_open the window stays on the run's last frame, paused, until Esc, q
  // or closing, and moves on it still play. A trace is written by the first run only, up to the
  // first move back.
  int Play(RunSetup& setup);

  Window& window() { return window_; }
  // The inspector while it is open.
  const Inspector* inspector() const { return inspecting_ ? &inspector_ : nullptr; }
  // Whether the seek bar is on screen.
  bool bar_shown() const { return window_.seek_bar_shown(); }
  // A click waits to pause until the time of a double-click has passed.
  bool click_pending() const { return click_at_ != 0; }
  // What the player found of the run (after Play began).
  const RunMap& run_map() const { return map_; }
  // Told of each event of the desktop that the player does not handle itself, once the events
  // before it have had their effect: a move's frame is on screen by then.
  void SetEventObserver(std::function<void(const SDL_Event&)> observer) {
    observer_ = std::move(observer);
  }

  void ShowFrame(const Frame& frame) override;
  void SceneStarted(Scene scene, Ticks time) override;

 private:
  // Waits, handling the window's events, until virtual time `t` is due (with `hold`, until the
  // user ends it), while the run is at frame `pending`. Returns early when a move goes to
  // `pending` or beyond; throws RunStopped{t} when the user ends the run, or when a move goes
  // back before `pending` (the run starts again).
  void WaitFor(Ticks t, int64_t pending, bool hold);
  void Handle(const SDL_Event& event);
  void Do(ViewerCommand command, bool repeat = false);
  void Put(const Frame& frame);      // on screen now
  bool Present(const Frame& frame);  // the original or the reduced picture, as switched
  void ToggleFlashes();
  void OpenInspector();
  void CloseInspector();
  void PointAt(int x, int y);  // the mouse, in the window's coordinates
  bool OverlayAtBottom() const;
  void Presented(const Frame& frame);
  void SyncPause();  // the clock, title and status lines as the viewer is paused or not
  void Notify(std::string text);
  void CheckLook();  // says once when the crt look is on but the picture is too small for it
  void ExpireNotice(HostNanos now);
  void TakeClick(HostNanos now);  // a click's pause, once no second click came
  void TellLoop();                // the A-B loop as it is now
  // Before the title, on the terminal and over the black window for kFlashWarningLasts or until
  // a key or click: where the intro flashes, and that h shows less of it (h here switches the
  // reduced picture on).
  void WarnOfFlashes();
  // The seek bar: shown on a move and while paused, gone kBarLasts after playing again; its
  // look follows the frame on screen.
  void ShowBar();
  void UpdateBar(int64_t shown);
  void ExpireBar(HostNanos now);
  HostNanos NextTimer() const;  // the next of the notice's end and a click's pause

  std::vector<std::string> OverlayLines(int64_t number, Ticks time) const;
  // --video-sync (window_sync.cpp): the mode as the display allows, found again as the
  // presents tell more of it; blend's refreshes up to frame `frame`'s due time, each the mix
  // of the frames it spans; the window's mode at --refresh's rate in fullscreen.
  DisplayRate Display() const;
  void UpdateSync(Ticks t, HostNanos now);
  bool blending() const { return pacer_.mode() == VideoSync::Blend; }
  void BlendUntil(const Frame& frame);
  void PresentMix(HostNanos now);
  void AfterPresent(const Frame& frame);  // ties exact and match to the refreshes, once
  void RefreshOverlay();  // after an action: the lines of the frame on screen, drawn at once
  void RefreshTitle();

  Window window_;
  Aspect aspect_;
  std::string shots_dir_;
  std::vector<std::string> outputs_;  // the run's other outputs, whose names no shot takes
  Pacer pacer_;
  SceneListener* forward_ = nullptr;
  std::array<bool, kSceneCount> forwarded_{};
  const Profile* profile_ = nullptr;
  uint32_t free_memory_bytes_ = 0;
  RunMap map_;
  bool have_map_ = false;                // map_ was given; else Play finds it
  std::optional<Viewer> viewer_;         // the run's viewer, from Play on
  std::optional<FlashReducer> reducer_;  // from the first time it is shown on
  const uint32_t* reduced_ = nullptr;    // the newest frame's reduced picture, if it differs
  std::vector<uint32_t> shown_reduced_;  // the reduced picture of the frame on screen
  bool shown_differs_ = false;           // ... differs from its original
  bool keep_open_ = false;
  bool reduce_ = false;   // the reduced-flash picture is shown
  bool restart_ = false;  // the run was ended to start again
  Ticks stopped_at_ = 0;
  bool holding_ = false;    // showing the last screen a program left
  bool kept_open_ = false;  // on the last frame after the run's end (keep_open)
  int exit_code_ = 0;
  bool status_ = false;
  HostNanos status_drawn_ = 0;  // when the status lines were last brought up to date
  bool keys_ = false;
  bool inspecting_ = false;
  bool pinned_ = false;  // the inspector's panel stays on its pixel or entry, not the pointer
  Inspector inspector_;
  bool told_too_small_ = false;  // said that the crt look shows sharp
  std::string notice_;
  HostNanos notice_until_ = 0;  // 0: no notice
  bool flash_warning_ = false;
  std::vector<ReducedSpan> flashing_;
  SceneStarts flashing_starts_;  // of the whole run, for the spans' scenes
  bool have_flashing_ = false;
  double speed_ = 1.0;  // to start with
  bool loop_all_ = false;
  std::optional<std::pair<Ticks, Ticks>> loop_span_;
  bool osd_bar_ = false;
  HostNanos bar_until_ = 0;  // the seek bar goes then (0: it stays, or is not shown)
  bool dragging_ = false;    // the mouse holds the seek bar
  std::future<std::vector<std::pair<Ticks, Ticks>>> bar_spans_;  // found on a thread
  std::vector<std::pair<Ticks, Ticks>> bar_flashing_;
  HostNanos click_at_ = 0;  // a click pauses then, unless a second one comes first (0: none)
  std::function<void(const SDL_Event&)> observer_;
  VideoSync asked_sync_ = VideoSync::Auto;
  FrameBlender blender_;            // blend's newest frames
  std::optional<Cadence> cadence_;  // blend's, at the display's rate
  bool aligned_ = false;            // exact or match tied to the refreshes
  HostNanos sync_checked_ = 0;
  std::string sync_line_;  // what the display's rate does in the mode (DescribeSync)
  DisplayRate described_;  // ... on this display
  bool (*interrupted_)() = nullptr;
};

// Plays the run in a window (see WindowPlayer) and returns the program's exit code.
int PlayInWindow(const WindowSettings& settings, RunSetup& setup);

}  // namespace tatitati
