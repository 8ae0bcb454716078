#include "page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "look/crt_look.h"
#include "run/program.h"
#include "run/viewer.h"

// The JavaScript bodies refer to the objects the page's scripts make in a browser: `tatitatiPage`
// (web/page.js), the bridge, and `tatitatiPicture` (web/page_picture.js), the canvas.

EM_JS(int, tatitati_under_node, (), {
  return typeof process == 'object' && typeof process.versions == 'object' &&
         typeof process.versions.node == 'string';
});

EM_JS(double, tatitati_now_ms, (), { return performance.now(); });

// The next animation frame, or while nothing can change on screen the first after something
// happens (the page's nextFrame).
EM_ASYNC_JS(void, tatitati_next_animation_frame, (), { await tatitatiPage.nextFrame(); });

EM_JS(double, tatitati_animation_frame_ms, (), { return tatitatiPage.frameMs(); });

EM_JS(int, tatitati_blend, (), { return tatitatiPage.blend(); });

EM_JS(void, tatitati_tell_sync, (double hz, int blend, double one_in, double uneven),
      { tatitatiStatus.sync(hz, blend, one_in, uneven); });

EM_JS(int, tatitati_paused, (), { return tatitatiPage.paused(); });

EM_JS(void, tatitati_pause, (), { tatitatiPage.pause(); });

// One entry of a table the page takes from the C++ side (page::SetTables).
EM_JS(void, tatitati_table, (const char* table, const char* a, const char* b, int n),
      { tatitatiPage.addToTable(UTF8ToString(table), UTF8ToString(a), UTF8ToString(b), n); });

// A byte address shifted right by 3 is an index into HEAPF64. Array.from copies the numbers out,
// because the subarray is only a view of the caller's stack. The machine's name comes with a
// length, as a string_view need not end in a zero.
EM_JS(void, tatitati_set_map,
      (const double* numbers, int count, const char* machine, int machine_length), {
        tatitatiPage.setMap(Array.from(HEAPF64.subarray(numbers >> 3, (numbers >> 3) + count)),
                            UTF8ToString(machine, machine_length));
      });

EM_JS(void, tatitati_picture_area, (int* size), {
  var area = tatitatiPicture.area();
  HEAP32[size >> 2] = area[0];
  HEAP32[(size >> 2) + 1] = area[1];
});

EM_JS(void, tatitati_wanted_look, (int* size), {
  var wanted = tatitatiPicture.wantedLook(HEAP32[size >> 2], HEAP32[(size >> 2) + 1]);
  HEAP32[size >> 2] = wanted[0];
  HEAP32[(size >> 2) + 1] = wanted[1];
});

EM_JS(void, tatitati_show_frame,
      (const void* rgba, const void* look, int look_width, int look_height, double look_ms,
       double frame_number, double time_us, const char* clock, int scene, const int* layout,
       const int* weights, int count),
      {
        tatitatiPage.show(rgba, look, look_width, look_height, look_ms, frame_number, time_us,
                          UTF8ToString(clock), scene,
                          Array.from(HEAP32.subarray(layout >> 2, (layout >> 2) + 7)),
                          Array.from(HEAP32.subarray(weights >> 2, (weights >> 2) + count)));
      });

EM_JS(int, tatitati_redraw_wanted, (), { return tatitatiPicture.takeRedraw(); });

// The request's kind, by the numbers given for the page's names; its value goes to `value`,
// its text (if it fits) to `text`.
EM_JS(int, tatitati_take_request,
      (double* value, char* text, int text_size, int command, int frame, int time, int end), {
        var request = tatitatiPage.takeRequest();
        if (!request) return 0;
        HEAPF64[value >> 3] = request.value || 0;
        stringToUTF8(request.text || "", text, text_size);
        return {command : command, frame : frame, time : time, end : end}[request.kind] || 0;
      });

EM_JS(void, tatitati_bad_time, (), { tatitatiPage.badTime(); });

EM_JS(void, tatitati_bad_option, (const char* error, int length),
      { tatitatiPage.badOption(UTF8ToString(error, length)); });

EM_JS(void, tatitati_run_starting, (), { tatitatiPage.starting(); });

EM_JS(void, tatitati_run_ended, (int exit_code, const char* meaning, int again),
      { tatitatiPage.ended(exit_code, UTF8ToString(meaning), again); });

EM_JS(int, tatitati_replay_wanted, (), { return tatitatiPage.takeReplay(); });

// 0 when all is written; else 1, after one line on standard error saying why.
EM_JS(int, tatitati_write_standard_output, (const char* bytes, int count), {
  var fs = require('fs');
  var data = HEAPU8.subarray(bytes, bytes + count);
  while (data.length > 0) {
    try {
      // writeSync may take only part of the data: if it writes 4 bytes of 10, the last 6 stay for
      // the next turn.
      data = data.subarray(fs.writeSync(1, data));
    } catch (e) {
      // A non-blocking pipe that is full throws this; `data` is unchanged, so the same bytes are
      // tried again.
      if (e.code == 'EAGAIN') continue;
      // Standard error may fail as well; that error is swallowed so that the caller still gets its
      // 1.
      try {
        fs.writeSync(2, 'tatitati: cannot write standard output: ' + (e.code || e.message) + '\n');
      } catch (ignored) {
      }
      return 1;
    }
  }
  return 0;
});

namespace {

// The name of the key the page asks about (KeyboardEvent.key in UTF-8, ended by a zero byte).
char key_name[32];

}  // namespace

// The viewer's key table for the page's keys (web/page_keys.js): the page writes the key's name
// into tatitati_key_name()'s buffer and asks tatitati_command_of_key for its command (a
// ViewerCommand) with Ctrl and Alt as held, -1 for a key the viewer does not take. Called from
// the page's key handlers, while the run waits for an animation frame: neither waits itself.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* tatitati_key_name() {
  return key_name;
}

EMSCRIPTEN_KEEPALIVE int tatitati_key_name_size() {
  return sizeof key_name;
}

EMSCRIPTEN_KEEPALIVE int tatitati_command_of_key(int ctrl, int alt) {
  const std::optional<tatitati::ViewerCommand> command =
      tatitati::CommandOfKey(key_name, ctrl != 0, alt != 0);
  return command ? static_cast<int>(*command) : -1;
}

}  // extern "C"

namespace tatitati::page {

// The typeof tests let this answer false in a browser, where reading an undeclared `process` would
// throw.
bool UnderNode() {
  return tatitati_under_node() != 0;
}

double NowMs() {
  return tatitati_now_ms();
}

void NextAnimationFrame() {
  tatitati_next_animation_frame();
}

double AnimationFrameMs() {
  return tatitati_animation_frame_ms();
}

bool Blend() {
  return tatitati_blend() != 0;
}

void TellSync(double hz, bool blend, double one_in, double uneven_per_second) {
  tatitati_tell_sync(hz, blend ? 1 : 0, one_in, uneven_per_second);
}

bool Paused() {
  return tatitati_paused() != 0;
}

void Pause() {
  tatitati_pause();
}

void SetTables() {
  for (std::size_t i = 0; i < kCommandNames.size(); ++i)
    tatitati_table("commands", kCommandNames[i], "", static_cast<int>(i));
  for (std::size_t i = 0; i < kCommandNames.size(); ++i)
    if (RepeatsWhenHeld(static_cast<ViewerCommand>(i)))
      tatitati_table("repeats", "", "", static_cast<int>(i));
  // The help in two columns: the first as wide as its longest keys and two spaces.
  std::size_t width = 0;
  for (const KeyHelp& k : kViewerKeys) width = std::max(width, std::string_view(k.keys).size());
  for (const KeyHelp& k : kViewerKeys)
    tatitati_table("help", k.keys, k.what, static_cast<int>(width + 2));
  for (const char* name : kSceneNames) tatitati_table("scenes", name, "", 0);
  tatitati_table("lookMinHeight", "", "", CrtLook::kMinHeight);
  tatitati_table("maxLookPixels", "", "", kMaxLookPixels);
}

void SetMap(const RunMap& map, std::string_view machine) {
  // last frame, last time (us), exit code, then each scene's first frame and start (us), or
  // -1 for a scene that does not start.
  double numbers[3 + 2 * 4] = {static_cast<double>(map.last_frame),
                               static_cast<double>(WholeMicroseconds(map.last_time)),
                               static_cast<double>(map.exit_code)};
  // Scene i fills slots 3 + 2i and 4 + 2i: scene 0 takes 3 and 4, scene 3 takes 9 and 10. The
  // array's size, this bound and the count of 11 below have to change together.
  for (int i = 0; i < 4; ++i) {
    const auto& start = map.scene_starts[i];
    numbers[3 + 2 * i] = start ? static_cast<double>(FirstFrameAt(*start)) : -1.0;
    numbers[4 + 2 * i] = start ? static_cast<double>(WholeMicroseconds(*start)) : -1.0;
  }
  tatitati_set_map(numbers, 11, machine.data(), static_cast<int>(machine.size()));
}

Size PictureArea() {
  int size[2] = {0, 0};
  tatitati_picture_area(size);
  return {size[0], size[1]};
}

Size WantedLook(Size picture) {
  int size[2] = {picture.width, picture.height};
  tatitati_wanted_look(size);
  return {size[0], size[1]};
}

void ShowFrame(const ShownFrame& shown) {
  const PictureLayout& l = shown.layout;
  const int layout[7] = {l.x, l.y, l.w, l.h, l.whole ? 1 : 0, l.scale_x, l.scale_y};
  tatitati_show_frame(shown.rgba, shown.look, shown.look_width, shown.look_height, shown.look_ms,
                      static_cast<double>(shown.frame_number), static_cast<double>(shown.time_us),
                      shown.clock, shown.scene, layout, shown.mix_weights, shown.mix_count);
}

bool RedrawWanted() {
  return tatitati_redraw_wanted() != 0;
}

Request TakeRequest() {
  double value = 0;
  char text[128];
  Request request;
  // The kinds' numbers are passed in, so the JavaScript needs no copy of the enum. A text too long
  // for the buffer is cut to 127 bytes and a closing zero.
  request.kind = static_cast<Request::Kind>(
      tatitati_take_request(&value, text, sizeof text, Request::kCommand, Request::kFrame,
                            Request::kTime, Request::kEnd));
  // With no request waiting, the JavaScript returns before it writes `text`, which is then
  // uninitialised and must not be read.
  if (request.kind == Request::kNone) return request;
  // The cast drops any fraction: 12.9 becomes 12.
  request.value = static_cast<int64_t>(value);
  request.text = text;
  return request;
}

void BadTime() {
  tatitati_bad_time();
}

void BadOption(std::string_view error) {
  tatitati_bad_option(error.data(), static_cast<int>(error.size()));
}

void RunStarting() {
  tatitati_run_starting();
}

void RunEnded(int exit_code) {
  // What the page says of each end (of another exit code, what --help says of it).
  const char* meaning = "";
  switch (exit_code) {
    case kExitOk:
      meaning = "the end";
      break;
    case kStopped:
      meaning = "ended";
      break;
    case kExitLowMemory:
      meaning = "Low on memory: the screen the program left, exit code 4";
      break;
    // The text is copied during the call below, so `meaning` need not outlive it.
    default:
      meaning = ExitMeaning(exit_code);
      break;
  }
  tatitati_run_ended(exit_code, meaning, 1);
}

bool ReplayWanted() {
  return tatitati_replay_wanted() != 0;
}

bool WriteStandardOutput(const char* bytes, std::size_t count) {
  // The JavaScript returns 0 for success, hence the comparison.
  return tatitati_write_standard_output(bytes, static_cast<int>(count)) == 0;
}

}  // namespace tatitati::page
