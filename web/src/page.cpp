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

EM_JS(void, tatitati_show_frame, (const void* rgba, double frame_number, double time_us, int scene),
      { tatitatiPage.show(rgba, frame_number, time_us, scene); });

EM_JS(void, tatitati_run_ended, (int exit_code), { tatitatiPage.ended(exit_code); });

EM_JS(int, tatitati_replay_wanted, (), { return tatitatiPage.takeReplay(); });

EM_JS(void, tatitati_write_standard_output, (const char* bytes, int count), {
  var fs = require('fs');
  var data = HEAPU8.subarray(bytes, bytes + count);
  while (data.length > 0) {
    try {
      data = data.subarray(fs.writeSync(1, data));
    } catch (e) {
      if (e.code != 'EAGAIN') throw e;
    }
  }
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

void ShowFrame(const uint32_t* rgba, int64_t frame_number, int64_t time_us, int scene) {
  tatitati_show_frame(rgba, static_cast<double>(frame_number), static_cast<double>(time_us), scene);
}

void RunEnded(int exit_code) {
  tatitati_run_ended(exit_code);
}

bool ReplayWanted() {
  return tatitati_replay_wanted() != 0;
}

void WriteStandardOutput(const char* bytes, std::size_t count) {
  tatitati_write_standard_output(bytes, static_cast<int>(count));
}

}  // namespace tatitati::page
