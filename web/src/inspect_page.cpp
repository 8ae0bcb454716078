#include "inspect_page.h"

#include <emscripten/emscripten.h>

// The JavaScript body refers to `tatitatiInspect`, the object web/inspect.js makes in a browser.
EM_JS(void, tatitati_inspector_run, (const char* machine, int length, double free_memory),
      { tatitatiInspect.run(UTF8ToString(machine, length), free_memory); });

namespace tatitati::web {

void TellInspector(std::string_view machine, uint32_t free_memory_bytes) {
  tatitati_inspector_run(machine.data(), static_cast<int>(machine.size()), free_memory_bytes);
}

}  // namespace tatitati::web
