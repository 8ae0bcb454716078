#pragma once

#include <sys/types.h>

#include "host/window/pacer.h"

struct SDL_Renderer;

namespace tatitati {

// Whether `renderer` is an OpenGL (or OpenGL ES) renderer whose GL draws on the processor
// (Mesa's llvmpipe and the like, as under Xvfb or without a graphics driver). Such a GL costs
// many times what SDL's own software renderer does for the same picture. Asks the GL of the
// renderer's context, which is current after the renderer is made.
bool GlDrawsOnProcessor(SDL_Renderer* renderer);

// Finds out, in a short-lived child process, whether the renderer SDL prefers draws on a GPU.
// Loading a GL driver to ask it costs tens of milliseconds, and Mesa's llvmpipe (a GL that
// draws on the processor, as under Xvfb) leaves threads and memory behind; in the child neither
// delays the window's first frame nor stays in the program. The window meanwhile draws with
// SDL's software renderer and switches when the answer is a GPU.
//
// The child is forked before SDL's video is opened, while the process has one thread, and
// asks SDL the same way the window would: a hidden window and the preferred renderer with
// vsync. It ends once it has answered, and with its parent.
class RendererProbe {
 public:
  enum class Answer {
    Pending,    // the child has not answered yet
    Gpu,        // SDL's preferred renderer is accelerated by a GPU
    Processor,  // it draws on the processor, or could not be made, or the child failed
  };

  // Starts the child, unless the process has more than one thread (a child forked then may
  // find a lock held for ever) or cannot fork: then the answer is Processor at once.
  RendererProbe();
  // Ends the child if it still runs.
  ~RendererProbe();
  RendererProbe(const RendererProbe&) = delete;
  RendererProbe& operator=(const RendererProbe&) = delete;

  // The answer, without waiting. Once it is not Pending the child has ended and been reaped;
  // a child that has not answered within kTimeLimit is ended and counts as Processor.
  Answer Poll();

  static constexpr HostNanos kTimeLimit = 3 * kNanosPerSecond;

 private:
  void End();

  pid_t pid_ = -1;
  int answer_fd_ = -1;
  HostNanos deadline_ = 0;
  Answer answer_ = Answer::Processor;
};

}  // namespace tatitati
