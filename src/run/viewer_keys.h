#pragma once

#include <array>
#include <cstdint>

#include "machine/time.h"

namespace tatitati {

// What a key asks of the viewer.
// The page's script sends them by number: the numbers stay as they are.
enum class ViewerCommand {
  Pause = 0,         // pause or resume
  StepForward,       // one frame on, paused
  StepBack,          // one frame back, paused
  Forward,           // 5 s on
  Back,              // 5 s back
  NextScene,         // the next scene's start
  PreviousScene,     // this scene's start; in its first second, the scene before
  Start,             // the run's first frame
  Screenshot,        // a PNG of the frame on screen
  ToggleStatus,      // the status lines on or off
  ToggleFullscreen,  // fullscreen or a window
  ToggleKeys,        // this table on screen
  End,               // end the run
  ToggleLook,        // the crt look or sharp pixels
  ToggleFlashes,     // the reduced-flash picture or the original
  ToggleInspector,   // the inspector on (paused) or off
  PreviousCall,      // in the inspector: the frame's call before the chosen one
  NextCall,          // in the inspector: the frame's call after the chosen one
  Leave,             // Esc: out of fullscreen, else the help or the inspector closed, else End
  SlowDown,          // half the speed (down to kSlowest)
  SpeedUp,           // twice the speed (up to kFastest)
  NormalSpeed,       // real time again
  AbLoop,            // the A-B loop: its start, its end, off
  ToggleBlend,       // the page's frames at a refresh between two: mixed (blend) or dropped
};

// The commands' names, by number: how the page's script names the ones it carries out itself.
inline constexpr std::array<const char*, 24> kCommandNames{"Pause",
                                                           "StepForward",
                                                           "StepBack",
                                                           "Forward",
                                                           "Back",
                                                           "NextScene",
                                                           "PreviousScene",
                                                           "Start",
                                                           "Screenshot",
                                                           "ToggleStatus",
                                                           "ToggleFullscreen",
                                                           "ToggleKeys",
                                                           "End",
                                                           "ToggleLook",
                                                           "ToggleFlashes",
                                                           "ToggleInspector",
                                                           "PreviousCall",
                                                           "NextCall",
                                                           "Leave",
                                                           "SlowDown",
                                                           "SpeedUp",
                                                           "NormalSpeed",
                                                           "AbLoop",
                                                           "ToggleBlend"};

// A move of 5 s, in whole frames (350 of them, 4.998 s), the same on and back: a move back
// undoes a move on.
inline constexpr int kMoveSeconds = 5;
inline constexpr int64_t kMoveFrames =
    (kMoveSeconds * kTicksPerSecond + kFramePeriod / 2) / kFramePeriod;
// The speeds [ and ] go between, as multiples of real time: 1/16 to 4.
inline constexpr double kSlowest = 1.0 / 16;
inline constexpr double kFastest = 4.0;

// PgUp this soon after a scene's start goes to the start of the scene before.
inline constexpr int kSceneStartGraceMs = 1000;

// A key the viewer takes, by the name the web's KeyboardEvent.key gives it, with the one
// modifier it needs held (a key without one does nothing with Ctrl or Alt held). The page's
// inspector lists no frame's calls: its build leaves those keys out, of the keys and of their
// help.
enum class KeyModifier { None, Ctrl, Alt };
struct KeyBinding {
  const char* key;
  KeyModifier modifier;
  ViewerCommand command;
};

inline constexpr auto kKeyBindings = std::to_array<KeyBinding>({
    {" ", KeyModifier::None, ViewerCommand::Pause},
    {"p", KeyModifier::None, ViewerCommand::Pause},
    {".", KeyModifier::None, ViewerCommand::StepForward},
    {",", KeyModifier::None, ViewerCommand::StepBack},
    {"ArrowRight", KeyModifier::None, ViewerCommand::Forward},
    {"ArrowLeft", KeyModifier::None, ViewerCommand::Back},
    {"PageDown", KeyModifier::None, ViewerCommand::NextScene},
    {"PageUp", KeyModifier::None, ViewerCommand::PreviousScene},
    {"Home", KeyModifier::None, ViewerCommand::Start},
#ifndef __EMSCRIPTEN__  // the page's pacing keeps real time, and it loops nothing yet
    {"[", KeyModifier::None, ViewerCommand::SlowDown},
    {"]", KeyModifier::None, ViewerCommand::SpeedUp},
    {"Backspace", KeyModifier::None, ViewerCommand::NormalSpeed},
    {"l", KeyModifier::None, ViewerCommand::AbLoop},
#endif
    {"s", KeyModifier::None, ViewerCommand::Screenshot},
    {"F5", KeyModifier::Ctrl, ViewerCommand::Screenshot},
    {"i", KeyModifier::None, ViewerCommand::ToggleStatus},
    {"c", KeyModifier::None, ViewerCommand::ToggleLook},
    {"h", KeyModifier::None, ViewerCommand::ToggleFlashes},
    {"k", KeyModifier::None, ViewerCommand::ToggleInspector},
#ifdef __EMSCRIPTEN__  // the window's choice is --video-sync
    {"b", KeyModifier::None, ViewerCommand::ToggleBlend},
#endif
#ifndef __EMSCRIPTEN__
    {"ArrowUp", KeyModifier::None, ViewerCommand::PreviousCall},
    {"ArrowDown", KeyModifier::None, ViewerCommand::NextCall},
#endif
    {"f", KeyModifier::None, ViewerCommand::ToggleFullscreen},
    {"F11", KeyModifier::None, ViewerCommand::ToggleFullscreen},
    {"Enter", KeyModifier::Alt, ViewerCommand::ToggleFullscreen},
    {"F1", KeyModifier::None, ViewerCommand::ToggleKeys},
    {"?", KeyModifier::None, ViewerCommand::ToggleKeys},
    {"Escape", KeyModifier::None, ViewerCommand::Leave},
    {"q", KeyModifier::None, ViewerCommand::End},
});

// The keys of the viewer, as the user reads them (the window's help, --help, the page), with
// the mouse's buttons and wheel. Short enough for the window's help at --scale 1: the keys in
// at most 12 characters, what they do in 24 (one line each but Esc's).
struct KeyHelp {
  const char* keys;
  const char* what;
};

inline constexpr auto kViewerKeys = std::to_array<KeyHelp>({
    {"Space, p", "pause / resume"},
    {". ,", "one frame on / back"},
    {"Right, Left", "5 s on / back"},
    {"PgDn, PgUp", "next / previous scene"},
    {"Home", "the start"},
#ifndef __EMSCRIPTEN__
    {"[ ]", "half / double speed"},
    {"Backspace", "normal speed"},
    {"l", "A-B loop: A, B, off"},
#endif
    {"s, Ctrl+F5", "screenshot (PNG)"},
    {"i", "status on / off"},
    {"c", "crt look / sharp"},
    {"h", "reduced flashing / not"},
    {"k", "which call drew a pixel"},
#ifdef __EMSCRIPTEN__
    {"b", "blend frames / drop them"},
#endif
#ifndef __EMSCRIPTEN__
    {"Up, Down", "a call, its pixels lit"},
#endif
    {"f, Alt+Enter", "fullscreen (F11 too)"},
    {"F1, ?", "these keys"},
    {"Esc", "leave fullscreen, help, inspector; else end"},
    {"q", "end the run"},
    {"click", "pause / resume"},
    {"double-click", "fullscreen"},
    {"wheel", "5 s on (up) / back"},
});

}  // namespace tatitati
