#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/picture_layout.h"
#include "run/run_map.h"

// The few things the C++ side asks of the JavaScript around it (web/page.js and its parts in a
// browser, node when run headless). Implemented with EM_JS in page.cpp.
namespace tatitati::page {

// Whether the module runs under node (headless: no page, a trace to standard output).
bool UnderNode();

// The page's clock in milliseconds (performance.now()).
double NowMs();

// Hands control to the browser until its next animation frame begins (through Asyncify: the
// C++ stack is kept and the call returns in that frame's callback). While nothing can change on
// screen (paused, hidden or ended, with no request waiting and nothing to draw again) the page
// asks for no animation frame until something happens, so the run waits here taking no time.
void NextAnimationFrame();

// The time the last animation frame began (requestAnimationFrame's timestamp, on NowMs's
// clock).
double AnimationFrameMs();

// Whether the page asks for blend (?sync=blend, key b) rather than drop.
bool Blend();

// Tells the page the display's rate as measured and what the mode does there: in drop, one
// frame in `one_in` left out or `uneven_per_second` frames a second held unevenly (0: none).
void TellSync(double hz, bool blend, double one_in, double uneven_per_second);

// True while the viewer has paused the run or the tab is hidden.
bool Paused();
// Pauses the page (a step, or a move past the end).
void Pause();

// Tells the page what the C++ side defines for it, once, before anything else: the commands'
// names and numbers, which commands repeat when held, the keys' help, the scenes' names and the
// crt look's limits. (The page asks the viewer's key table for each key: page.cpp's
// tatitati_command_of_key.)
void SetTables();

// Tells the page the run's map (scene marks, the frame count) and the machine's name.
void SetMap(const RunMap& map, std::string_view machine);

// The room for the picture on the page, in device pixels (what LayOutPicture lays it out in).
Size PictureArea();

// The size in device pixels the page wants the crt look drawn at, for a picture of `picture`
// device pixels on screen, or 0 x 0 for sharp pixels: the viewer's choice, and sharp when the
// picture is under CrtLook::kMinHeight rows.
Size WantedLook(Size picture);

// The frame on the canvas: its 320 x 200 RGBA pixels (kept by the page for its screenshot) and,
// when `look` is set, the look's `look_width` x `look_height` RGBA pixels, which the canvas
// shows; `look_ms` is how long the look took to draw. Updates the status.
struct ShownFrame {
  const uint32_t* rgba = nullptr;
  const uint32_t* look = nullptr;
  int look_width = 0;
  int look_height = 0;
  double look_ms = 0;
  int64_t frame_number = 0;
  int64_t time_us = 0;
  const char* clock = "";  // the frame's time as the program writes it (FormatClock)
  int scene = 0;
  PictureLayout layout;  // where the picture goes in the page's area, and how it is scaled
  // In blend, where rgba is a mix: the shares (256ths) of the frames mixed, the oldest first
  // and this one last (`mix_count` of them; 0: one whole frame).
  const int* mix_weights = nullptr;
  int mix_count = 0;
};
void ShowFrame(const ShownFrame& shown);

// True once (and then false again) when the canvas is to be drawn again: the look was switched
// or the screen's size changed.
bool RedrawWanted();

// What the viewer asked for last, once: the newest request replaces one not yet taken.
struct Request {
  enum Kind { kNone, kCommand, kFrame, kTime, kEnd };
  Kind kind = kNone;
  int64_t value = 0;  // the command (a ViewerCommand) or the frame number
  std::string text;   // the time point of the address
};
Request TakeRequest();

// The address's time point was no time point; the page says so.
void BadTime();

// An option of the address was wrong (`error` says how, as the command line would); the page
// says so and plays without it.
void BadOption(std::string_view error);

// A run begins after the last one ended.
void RunStarting();

// The run has ended with `exit_code` (kStopped when the viewer ended it); the page says what
// that means and offers another run.
inline constexpr int kStopped = -1;
void RunEnded(int exit_code);

// The most pixels the crt look is drawn at on the page (what the module's memory has room for;
// a larger screen gets the look at that many, stretched).
inline constexpr int kMaxLookPixels = 2560 * 1920;

// True once (and then false again) when the viewer has asked for another run.
bool ReplayWanted();

// Writes bytes to the process's standard output (under node); false when it could not (after
// one line on standard error saying why).
bool WriteStandardOutput(const char* bytes, std::size_t count);

}  // namespace tatitati::page
