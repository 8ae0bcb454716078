#include "page.h"

#include <emscripten/emscripten.h>

// The JavaScript bodies refer to `tatitatiPage`, the object web/page.js makes in a browser.

EM_JS(int, tatitati_under_node, (), {
  return typeof process == 'object' && typeof process.versions == 'object' &&
         typeof process.versions.node == 'string';
});

EM_JS(double, tatitati_now_ms, (), { return performance.now(); });

EM_ASYNC_JS(void, tatitati_next_animation_frame, (),
            { await new Promise(function(resolve) { requestAnimationFrame(resolve); }); });

EM_JS(int, tatitati_paused, (), { return tatitatiPage.paused(); });

EM_JS(void, tatitati_pause, (), { tatitatiPage.pause(); });

EM_JS(void, tatitati_set_map,
      (const double* numbers, int count, const char* machine, int machine_length), {
        tatitatiPage.setMap(Array.from(HEAPF64.subarray(numbers >> 3, (numbers >> 3) + count)),
                            UTF8ToString(machine, machine_length));
      });

EM_JS(void, tatitati_wanted_look, (int* size), {
  var wanted = tatitatiPage.wantedLook();
  HEAP32[size >> 2] = wanted[0];
  HEAP32[(size >> 2) + 1] = wanted[1];
});

EM_JS(void, tatitati_show_frame,
      (const void* rgba, const void* look, int look_width, int look_height, double look_ms,
       double frame_number, double time_us, int scene),
      {
        tatitatiPage.show(rgba, look, look_width, look_height, look_ms, frame_number, time_us,
                          scene);
      });

EM_JS(int, tatitati_redraw_wanted, (), { return tatitatiPage.takeRedraw(); });

// The request's kind; its value goes to `value`, its text (if it fits) to `text`.
EM_JS(int, tatitati_take_request, (double* value, char* text, int text_size), {
  var request = tatitatiPage.takeRequest();
  if (!request) return 0;
  HEAPF64[value >> 3] = request.value || 0;
  stringToUTF8(request.text || "", text, text_size);
  return request.kind;
});

EM_JS(void, tatitati_bad_time, (), { tatitatiPage.badTime(); });

EM_JS(void, tatitati_run_starting, (), { tatitatiPage.starting(); });

EM_JS(void, tatitati_run_ended, (int exit_code), { tatitatiPage.ended(exit_code); });

EM_JS(int, tatitati_replay_wanted, (), { return tatitatiPage.takeReplay(); });

// 0 when all is written; else 1, after one line on standard error saying why.
EM_JS(int, tatitati_write_standard_output, (const char* bytes, int count), {
  var fs = require('fs');
  var data = HEAPU8.subarray(bytes, bytes + count);
  while (data.length > 0) {
    try {
      data = data.subarray(fs.writeSync(1, data));
    } catch (e) {
      if (e.code == 'EAGAIN') continue;
      try {
        fs.writeSync(2, 'tatitati: cannot write standard output: ' + (e.code || e.message) + '\n');
      } catch (ignored) {
      }
      return 1;
    }
  }
  return 0;
});

namespace tatitati::page {

bool UnderNode() {
  return tatitati_under_node() != 0;
}

double NowMs() {
  return tatitati_now_ms();
}

void NextAnimationFrame() {
  tatitati_next_animation_frame();
}

bool Paused() {
  return tatitati_paused() != 0;
}

void Pause() {
  tatitati_pause();
}

void SetMap(const RunMap& map, std::string_view machine) {
  // last frame, last time (us), exit code, then each scene's first frame and start (us), or
  // -1 for a scene that does not start.
  double numbers[3 + 2 * 4] = {static_cast<double>(map.last_frame),
                               static_cast<double>(WholeMicroseconds(map.last_time)),
                               static_cast<double>(map.exit_code)};
  for (int i = 0; i < 4; ++i) {
    const auto& start = map.scene_starts[i];
    numbers[3 + 2 * i] = start ? static_cast<double>(FirstFrameAt(*start)) : -1.0;
    numbers[4 + 2 * i] = start ? static_cast<double>(WholeMicroseconds(*start)) : -1.0;
  }
  tatitati_set_map(numbers, 11, machine.data(), static_cast<int>(machine.size()));
}

LookSize WantedLook() {
  int size[2] = {0, 0};
  tatitati_wanted_look(size);
  return {size[0], size[1]};
}

void ShowFrame(const ShownFrame& shown) {
  tatitati_show_frame(shown.rgba, shown.look, shown.look_width, shown.look_height, shown.look_ms,
                      static_cast<double>(shown.frame_number), static_cast<double>(shown.time_us),
                      shown.scene);
}

bool RedrawWanted() {
  return tatitati_redraw_wanted() != 0;
}

Request TakeRequest() {
  double value = 0;
  char text[128];
  Request request;
  request.kind = static_cast<Request::Kind>(tatitati_take_request(&value, text, sizeof text));
  if (request.kind == Request::kNone) return request;
  request.value = static_cast<int64_t>(value);
  request.text = text;
  return request;
}

void BadTime() {
  tatitati_bad_time();
}

void RunStarting() {
  tatitati_run_starting();
}

void RunEnded(int exit_code) {
  tatitati_run_ended(exit_code);
}

bool ReplayWanted() {
  return tatitati_replay_wanted() != 0;
}

bool WriteStandardOutput(const char* bytes, std::size_t count) {
  return tatitati_write_standard_output(bytes, static_cast<int>(count)) == 0;
}

}  // namespace tatitati::page
