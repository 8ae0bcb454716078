#include "texts_page.h"

#include <emscripten/emscripten.h>

#include "run/intro_texts.h"

// The JavaScript body refers to `tatitatiAccess`, the object web/access.js makes in a browser.

EM_JS(void, tatitati_add_text,
      (double frame, const char* clock, const char* finnish, const char* english), {
        tatitatiAccess.addText(frame, UTF8ToString(clock), UTF8ToString(finnish),
                               UTF8ToString(english));
      });

namespace tatitati::web {

void TellTexts(const Profile& profile, uint32_t free_memory_bytes) {
  for (const IntroText& text : IntroTexts(profile, free_memory_bytes))
    tatitati_add_text(static_cast<double>(text.frame), text.clock.c_str(), text.finnish.c_str(),
                      text.english.c_str());
}

}  // namespace tatitati::web
