#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/window/overlay.h"
#include "host/window/pacer.h"
#include "host/window/renderer_probe.h"
#include "host/window/scan_out.h"
#include "host/window/sdl_video.h"
#include "host/window/window_state.h"
#include "machine/display.h"
#include "run/cadence.h"
#include "run/geometry.h"
#include "run/picture_layout.h"
#include "run/seek_bar.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace tatitati {

class CrtLook;  // look/crt_look.h

// What the user asks of the window.
struct WindowSettings {
  std::optional<int> scale;  // times the picture's shape; none: as large as fits the screen
  bool fullscreen = false;
  Aspect aspect = Aspect::Vga;
  std::string shots_dir = ".";  // where screenshots go
  // The run's other outputs (its trace, the window's state file): a screenshot never takes
  // the name of one, nor of another name of its file.
  std::vector<std::string> outputs;
  bool crt_look = false;        // the monitor's beam lines (CrtLook) where the picture fits them
  bool keep_open = false;       // at the end, stay on the last frame, paused, until Esc or q
  bool look_given = false;      // crt_look is the user's word, over the look the window was left in
  bool reduce_flashes = false;  // the reduced-flash picture (FlashReducer), switched by a key
  VideoSync video_sync = VideoSync::Auto;  // how frames meet the refreshes (Cadence)
  std::optional<int> refresh_hz;  // in fullscreen, the display's mode at this rate; 0: auto
  // With a refresh rate asked: whether the program was told to end by a signal (which then
  // ends the window the usual way, so that the desktop's mode is put back).
  bool (*interrupted)() = nullptr;
  bool flash_warning = false;  // before a run from the start, warn of the flashing
  bool osd_bar = false;        // the seek bar over the picture on a move and while paused
  double speed = 1.0;          // times real time (--speed); [ and ] change it
  bool loop = false;           // the run again and again (--loop): an A-B loop over all of it
  std::optional<std::pair<Ticks, Ticks>> loop_span;  // an A-B loop from the start (--loop-span)
  // How the window was left last time: its size, place, fullscreen and look, where they fit the
  // desktop (scale and fullscreen, when given, come first, and a look the user gives).
  std::optional<WindowState> remembered;
};

// How the window scales the picture when it is no whole multiple of 320 x 200.
enum class Finish {
  Nearest,        // nearest-neighbour (where each pixel costs: SDL's software renderer, a GL
                  // that draws on the processor)
  SharpBilinear,  // nearest-neighbour to the next whole multiple, then linear (on a GPU)
};

// What the inspector marks over the picture (Window::SetMarks).
struct InspectorMarks {
  bool on = false;
  std::optional<int> pixel;  // y * 320 + x
  std::optional<int> entry;  // of the palette strip
  std::vector<int> lit;      // pixels, y * 320 + x
};

// A desktop window that shows the virtual PC's display: the frame's indices through its
// palette into a 320 x 200 texture, scaled by SDL in the shape of the aspect, with black bars.
// Opening it needs a display; without one it throws HostError saying what to do instead.
class Window {
 public:
  explicit Window(const WindowSettings& settings);
  // With the probe of the renderer started before (StartProbe), or none: the renderer named or
  // SDL's preferred one.
  Window(const WindowSettings& settings, std::unique_ptr<RendererProbe> probe);
  ~Window();
  // The probe a window without a renderer named starts (RendererProbe); none where the user
  // named a renderer or there is no display to open. Called while the process has one thread:
  // for a GL renderer the user named it also sets LP_NUM_THREADS=2 (Mesa's llvmpipe draws on
  // two threads), unless the user set it.
  static std::unique_ptr<RendererProbe> StartProbe();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows the frame, unless it is the picture the window shows already; says whether it
  // presented. With `pixels` (320 x 200, 0xXXRRGGBB: the reduced-flash picture) those are
  // shown instead of the frame's indices through its palette; the crt look, which draws the
  // indices, is not drawn over them.
  bool Show(const Frame& frame, const uint32_t* pixels = nullptr);
  // A refresh of --video-sync blend: the mix of `count` frames by `weights` (FrameMix's 256ths),
  // whose sharp picture is `sharp` (320 x 200 XRGB); with the crt look, each frame's look is
  // drawn (once) and the drawings are mixed. The window then holds the newest frame, shown as
  // the mix. Says whether it presented.
  bool ShowMix(const Frame* frames, const int* weights, int count, const uint32_t* sharp);
  // Draws the picture again, as after a resize or when the window was uncovered.
  void Redraw();
  void ToggleFullscreen();
  // Whether SDL holds the window fullscreen (where a window manager makes it so).
  bool fullscreen() const;
  // The window's drawing area on the desktop (SDL's place and size), none in fullscreen.
  std::optional<Rect> Place() const;
  void SetTitle(const std::string& title);

  // The crt look: each frame drawn by CrtLook at the picture's size in the window, when that is
  // at least CrtLook::kMinHeight rows; below that the picture stays sharp. Shown from the next
  // Show or Redraw.
  void SetCrtLook(bool on);
  bool crt_look() const { return crt_look_; }
  // Whether the last drawing showed the picture sharp although the crt look is on: it was too
  // small for it.
  bool crt_too_small() const;

  // Lines of text drawn over the picture's top left corner (or its bottom left, above the
  // inspector's palette strip when that is shown) in the machine's 8 x 8 font, scaled by whole
  // steps, white on a dimmed box (DrawOverlayText); none: no box. Never part of the picture itself.
  // Shown from the next Show or Redraw; says whether the lines or their place changed.
  bool SetOverlay(const std::vector<std::string>& lines, bool at_bottom = false);
  const std::vector<std::string>& overlay_lines() const { return overlay_.lines; }

  // The inspector's marks over the picture, drawn by the window from the next Show or Redraw,
  // never into the picture or its screenshots: with `on`, the palette strip along the
  // picture's bottom (the 256 entries of the frame on screen), the pixel (y * 320 + x) and the
  // strip's entry outlined, and the pixels `lit` tinted.
  void SetMarks(InspectorMarks marks);
  // The seek bar (SeekBarLook) along the picture's bottom, drawn by the window from the next
  // Show or Redraw, over the picture and never into it; none: no bar.
  void SetSeekBar(std::optional<SeekBarLook> bar);
  bool seek_bar_shown() const { return bar_.has_value(); }
  // The share of the bar (0 to 1) under a point of the window, while it is shown; its place.
  // With `anywhere`, under the point's column wherever it is (a drag that left the bar).
  std::optional<double> SeekBarAt(int x, int y, bool anywhere = false) const;
  Rect SeekBarPlace() const;

  // The picture's pixel (y * 320 + x) under a point of the window (SDL's mouse coordinates), or
  // the palette strip's entry there while it is shown; none outside them.
  std::optional<int> PixelAt(int x, int y) const;
  std::optional<int> PaletteEntryAt(int x, int y) const;
  // Whether the overlay, where it goes, would cover the inspector's pixel: it goes where it does
  // not (the corner SetOverlay asks for, the other side, the right, or beside the picture)
  // whenever one such place is free.
  bool OverlayCoversPixel();
  // The characters an overlay line has room for at the picture's size now.
  int OverlayColumnsNow() const { return OverlayColumns(layout_.w, OverlayStep(layout_.w)); }
  // The overlay's line (an index of the lines SetOverlay was given) under a point of the window.
  std::optional<int> OverlayLineAt(int x, int y) const;

  // Takes the next event of the window's desktop, waiting up to `timeout_ms` for one (0: not
  // at all, -1: as long as it takes). False when there was none.
  bool NextEvent(SDL_Event& event, int timeout_ms);
  // A first window that does not fit the usable area with the window manager's frame gets the
  // largest size that does, once the frame is known: a window manager tells it only some time
  // after the window is shown, so this is called again on the window's events until then.
  void FitWhenFramed();

  uint32_t id() const;
  // How often the monitor under the window refreshes.
  HostNanos refresh_period() const;
  // Whether a present waits for the monitor's refresh.
  bool vsync() const { return vsync_; }
  // While the user named no renderer the window draws with SDL's software renderer until a
  // child process has found whether SDL's preferred renderer draws on a GPU (RendererProbe).
  // Whether that is still open.
  bool choosing_renderer() const { return probe_ != nullptr; }
  // Takes the child's answer if it has come: on a GPU the window goes over to SDL's
  // accelerated renderer and draws its picture again, the same frame and overlay. Says whether
  // the renderer changed (and with it vsync() and finish()). Called between frames.
  bool SettleRenderer();
  const char* renderer_name() const { return renderer_name_; }
  Finish finish() const { return finish_; }

  // The number of the last frame handed to Show: the window shows its picture.
  int64_t shown_frame() const { return shown_frame_; }
  // The picture on screen, without the overlay: the last frame handed to Show (its number; no
  // time), black before the first.
  Frame shown_picture() const {
    return {shown_frame_, 0, shown_indices_.data(), shown_palette_.data()};
  }
  // The RGB pixels the last Show was given, or nullptr when it showed the frame's indices.
  const uint32_t* shown_pixels() const { return have_pixels_ ? shown_pixels_.data() : nullptr; }
  // The window's drawing area as it shows it: XRGB8888 pixels, row by row.
  std::vector<uint32_t> ReadPixels(Size& size);

 private:
  void CreateWindowAndRenderer(const WindowSettings& settings);
  // Fullscreen in the display's mode at refresh_hz_ (display_mode.cpp); false, having said why
  // in one line, where there is none or it cannot switch.
  bool EnterRefreshMode();

 public:
  // How the window is now, to be remembered for the next run.
  WindowState State() const;

 private:
  void TakeRendererInfo(bool on_processor);  // on_processor: a GL that draws on the processor
  void CreatePicture();
  bool UseAcceleratedRenderer();
  void Draw();
  bool CrtShown() const;  // the crt look, at the size the drawing area has now
  bool CrtDrawn() const;  // the crt look, at the size laid out
  void DrawCrt();         // the look of the frame into its texture, unless it holds it
  void MakeCrt();         // the look and its texture at the picture's size, if they are not
  // The rows (nullptr: all) of the picture, or of the crt look's drawing of it.
  void CopyRows(bool crt, const bool* rows);
  void Present();
  bool SameArea() const;
  void LayOut(Size area);
  // Source row y covers the area's rows RowTops()[y] to RowTops()[y + 1]: row_top_, or
  // crt_.row_top while the look is drawn.
  const int* RowTops() const;
  // The overlay's place in the drawing area, and the picture's rows under it.
  Rect OverlayPlace() const;
  void MarkOverlayRows(bool* rows) const;
  void BuildOverlay();  // the texture of the lines, when they changed
  void DrawOverlay();
  Rect StripPlace() const;  // the inspector's palette strip
  Rect PixelPlace(int pixel) const;
  // A point of the window (SDL's mouse coordinates: points) in the drawing area's pixels.
  void ToArea(int& x, int& y) const;
  void DrawMarks();
  void DrawSeekBar();
  void DrawZoom();  // the inspector's pixels around its pixel, magnified
 public:
  // Where the inspector's magnified view of the pixels around its pixel goes: a corner of the
  // picture that leaves the pixel and the overlay free; none while there is no pixel or no
  // such corner.
  std::optional<Rect> ZoomPlace() const;

 private:
  Aspect aspect_;
  std::optional<int> refresh_hz_;         // --refresh
  bool told_refresh_ = false;             // said once that there is no such mode
  std::unique_ptr<RendererProbe> probe_;  // started before SDL's video: see RendererProbe
  SdlVideo video_;
  std::unique_ptr<SDL_Window, SdlDelete> window_;
  std::unique_ptr<SDL_Renderer, SdlDelete> renderer_;
  std::unique_ptr<SDL_Texture, SdlDelete> picture_;    // 320 x 200, the frame's pixels
  std::unique_ptr<SDL_Texture, SdlDelete> prescaled_;  // a whole multiple of it (sharp bilinear)
  Size windowed_size_;                  // the window's size out of fullscreen, as opened
  std::optional<Rect> windowed_place_;  // where it was before fullscreen, to go back to
  bool remembered_ = false;             // opened at the size it was left
  bool fit_pending_ = false;  // the first window's size waits for the window manager's frame
  std::optional<int> scale_;  // --scale, as asked
  void TellScaleLowered(Size usable);
  const char* renderer_name_ = "";
  bool vsync_ = false;
  bool software_ = false;  // SDL's software renderer: what it drew stays
  Finish finish_ = Finish::Nearest;
  bool prescaled_current_ = false;
  Size area_;
  PictureLayout layout_;
  std::array<int, kScreenHeight + 1> row_top_{};  // where each source row starts in the area

  bool crt_look_ = false;
  struct Crt {
    std::unique_ptr<CrtLook> look;                    // at the picture's size
    std::unique_ptr<SDL_Texture, SdlDelete> picture;  // its pixels, the picture's size
    bool current = false;                             // picture holds the frame shown
    bool mixed = false;  // ... as a blend's mix, not the look of the frame alone
    std::array<int, kScreenHeight + 1> row_top{};  // where each source row starts
    // The looks of the frames a blend mixes, by frame number (-1: none), at the look's size.
    struct Drawn {
      int64_t number = -1;
      std::vector<uint32_t> pixels;
    };
    std::array<Drawn, 4> drawn;
  } crt_;

  ScanOut scan_out_;
  int64_t shown_frame_ = -1;
  bool have_frame_ = false;  // the last frame shown, to tell when a frame changes nothing
  std::array<uint8_t, kScreenBytes> shown_indices_{};
  std::array<uint8_t, kPaletteBytes> shown_palette_{};
  std::array<bool, kScreenHeight> changed_rows_{};
  bool have_pixels_ = false;  // the picture is shown_pixels_, not the indices
  std::vector<uint32_t> shown_pixels_ = std::vector<uint32_t>(kScreenBytes);

  struct Overlay {
    std::vector<std::string> lines;
    bool at_bottom = false;
    std::unique_ptr<SDL_Texture, SdlDelete> texture;  // the lines at their step, ARGB with alpha
    std::vector<uint32_t> pixels;
    std::vector<int> sources;  // the line of `lines` on each row of text drawn
    Size size;
    int step = 0;
    int columns = 0;  // the characters a line has room for at the picture's width
    int room = 0;     // the rows (at step 1) the box has room for in the picture
    int line_height = kOverlayLineHeight;    // the lines' distance, closer where many
    bool dirty = false;                      // the lines changed since the overlay was last drawn
    std::array<bool, kScreenHeight> rows{};  // the rows the last overlay drew over
  } overlay_;

  InspectorMarks marks_;
  std::optional<SeekBarLook> bar_;
  std::unique_ptr<SDL_Texture, SdlDelete> lit_;  // 320 x 200, ARGB: the lit pixels' tint
  bool lit_current_ = false;
};

}  // namespace tatitati
