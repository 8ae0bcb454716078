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
#include "run/viewer_loop.h"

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
class WindowPlayer final : public FrameSink, public SceneListener, private ViewerHost {
 public:
  // Opens the window; throws HostError when there is no display.
  explicit WindowPlayer(const WindowSettings& settings);
  // With the window's probe of the renderer started before (Window::StartProbe).
  WindowPlayer(const WindowSettings& settings, std::unique_ptr<RendererProbe> probe);
  // The map of the run Play is given, found before (MapRun of its setup), so that Play need not.
  void UseRunMap(const RunMap& map) {
    run_.map = map;
    run_.have_map = true;
  }
  // The spans of the reduced-flash picture (FindSpansToReduce of the run's setup), found before,
  // so that Play need not.
  void UseReducedSpans(std::vector<ReducedSpan> spans) {
    flashes_.reducer.emplace(std::move(spans));
  }
  // Where the run flashes (FlashingSpans of its analysis), found before, for the warning before
  // a run from the start, so that Play need not.
  void UseFlashingSpans(std::vector<ReducedSpan> spans, const SceneStarts& starts) {
    flashes_.flashing = std::move(spans);
    flashes_.flashing_starts = starts;
    flashes_.have_flashing = true;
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
  const Inspector* inspector() const { return inspect_.open ? &inspect_.inspector : nullptr; }
  // Whether the seek bar is on screen.
  bool bar_shown() const { return window_.seek_bar_shown(); }
  // A click waits to pause until the time of a double-click has passed.
  bool click_pending() const { return input_.click_at != 0; }
  // What the player found of the run (after Play began).
  const RunMap& run_map() const { return run_.map; }
  // Told of each event of the desktop that the player does not handle itself, once the events
  // before it have had their effect: a move's frame is on screen by then.
  void SetEventObserver(std::function<void(const SDL_Event&)> observer) {
    input_.observer = std::move(observer);
  }

  void ShowFrame(const Frame& frame) override { loop_->Show(frame); }
  void SceneStarted(Scene scene, Ticks time) override;

 private:
  // The viewer's loop (ViewerLoop), as the window makes its moves: the window's events are its
  // input; the user's end and a move back throw RunStopped{t}; the wait sleeps on the events
  // (handling the one that wakes it) until the time is due (in blend, until the refreshes
  // before it, each the mix of the frames it spans).
  void Arrived(const Frame& frame) override;
  bool TakeInput() override;
  void AfterInput() override;  // a signal ends the run
  [[noreturn]] void Stop(Ticks t) override;
  [[noreturn]] void Replay(Ticks t) override;
  void Upkeep(Ticks t) override;
  bool Ready(Ticks t, Until until) override;
  void Idle(Ticks t, Until until) override;
  void AwaitFrame(ViewerLoop& loop, const Frame& frame) override;
  void ShowMoved(const Frame& frame) override;
  void ShowInTime(const Frame& frame) override;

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
  Pacer pacer_;
  std::optional<Viewer> viewer_;    // the run's viewer, from Play on
  std::optional<ViewerLoop> loop_;  // ... and its loop

  // The run: what it is, how it starts, and how the last one ended.
  struct RunPart {
    SceneListener* scenes = nullptr;  // told of each scene's start, once
    std::array<bool, kSceneCount> told{};
    const Profile* profile = nullptr;
    uint32_t free_memory_bytes = 0;
    RunMap map;
    bool have_map = false;  // map was given; else Play finds it
    // The viewer's speed and A-B loop to start with.
    double speed = 1.0;
    bool loop_all = false;
    std::optional<std::pair<Ticks, Ticks>> loop_span;
    bool keep_open = false;           // stays on the last frame after the run's end
    bool (*interrupted)() = nullptr;  // a signal ends the run
    bool restart = false;             // the run was ended to start again
    Ticks stopped_at = 0;             // the time the user ended it at
    bool holding = false;             // showing the last screen a program left
    bool kept_open = false;           // on the last frame after the run's end (keep_open)
    int exit_code = 0;
  };
  // What is drawn over the picture besides the inspector: the status lines, the keys' help, a
  // notice, the crt look's word.
  struct ViewPart {
    bool status = false;
    HostNanos status_drawn = 0;   // when the status lines were last brought up to date
    bool keys = false;            // the keys' help
    bool told_too_small = false;  // said that the crt look shows sharp
    std::string notice;
    HostNanos notice_until = 0;  // 0: no notice
  };
  struct InspectorPart {
    bool open = false;
    bool pinned = false;  // the panel stays on its pixel or entry, not the pointer
    Inspector inspector;
  };
  // The reduced-flash picture, and the warning of the flashing before the title.
  struct FlashPart {
    bool reduce = false;                  // the reduced-flash picture is shown
    std::optional<FlashReducer> reducer;  // from the first time it is shown on
    const uint32_t* reduced = nullptr;    // the newest frame's reduced picture, if it differs
    std::vector<uint32_t> shown_reduced;  // the reduced picture of the frame on screen
    bool shown_differs = false;           // ... differs from its original
    bool warn = false;                    // the warning before a run from the start
    std::vector<ReducedSpan> flashing;    // where the run flashes, for the warning
    SceneStarts flashing_starts;          // of the whole run, for the spans' scenes
    bool have_flashing = false;
  };
  // The seek bar over the picture.
  struct BarPart {
    bool on_moves = false;  // shown on a move and while paused (--osd-bar)
    HostNanos until = 0;    // it goes then (0: it stays, or is not shown)
    std::future<std::vector<std::pair<Ticks, Ticks>>> spans;  // found on a thread
    std::vector<std::pair<Ticks, Ticks>> flashing;
  };
  // The keys' and the mouse's state between events.
  struct InputPart {
    HostNanos click_at = 0;  // a click pauses then, unless a second one comes first (0: none)
    bool dragging = false;   // the mouse holds the seek bar
    std::function<void(const SDL_Event&)> observer;
  };
  // --video-sync: the mode asked for and how the presents meet the display's refreshes.
  struct SyncPart {
    VideoSync asked = VideoSync::Auto;
    FrameBlender blender;            // blend's newest frames
    std::optional<Cadence> cadence;  // blend's, at the display's rate
    bool aligned = false;            // exact or match tied to the refreshes
    HostNanos checked = 0;
    std::string line;       // what the display's rate does in the mode (DescribeSync)
    DisplayRate described;  // ... on this display
  };
  // Where screenshots go.
  struct ShotPart {
    Aspect aspect;
    std::string dir;
    std::vector<std::string> outputs;  // the run's other outputs, whose names no shot takes
  };

  RunPart run_;
  ViewPart view_;
  InspectorPart inspect_;
  FlashPart flashes_;
  BarPart bar_;
  InputPart input_;
  SyncPart sync_;
  ShotPart shots_;
};

// Plays the run in a window (see WindowPlayer) and returns the program's exit code.
int PlayInWindow(const WindowSettings& settings, RunSetup& setup);

}  // namespace tatitati
