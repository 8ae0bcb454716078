#pragma once

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tatitati {

// SDL and the libraries it loads (the desktop's message bus, the GL driver, the display
// server's client) keep memory they allocate while opening until the process ends, some of it
// in libraries already unloaded by then, whose allocations no suppression can name. A sanitized
// build's leak check would report it; what this thread allocates while one of these exists is
// not checked. Every call of the window into SDL holds one; elsewhere it is nothing.
class ForeignAllocations {
 public:
  ForeignAllocations();
  ~ForeignAllocations();
  ForeignAllocations(const ForeignAllocations&) = delete;
  ForeignAllocations& operator=(const ForeignAllocations&) = delete;
};

// SDL's video, open while this exists. Without a display SDL 2 does not fail but quietly picks
// a driver that draws nowhere; that counts as no display, unless the user asked for it by name.
// Throws HostError saying what to do instead.
class SdlVideo {
 public:
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

// Throws HostError: "cannot <what>: <SDL's error>".
[[noreturn]] void SdlFail(const char* what);

struct SdlDelete {
  void operator()(SDL_Window* w) const;
  void operator()(SDL_Renderer* r) const;
  void operator()(SDL_Texture* t) const;
};

}  // namespace tatitati
