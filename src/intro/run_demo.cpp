/*
 * Runs the scenes in fixed order, clearing the screen between them, and turns the ProgramExit that
 * ends the run into a return value.
 */
#include "intro/demo.h"

namespace tatitati {

void Demo::RunDemo() {
  SetVideoMode(0x13);
  Begin(Scene::Title);
  TitleScene();
  ClearScreen(VideoMemory);
  Begin(Scene::Warp);
  WarpScene();
  WaitRetrace();
  ClearScreen(VideoMemory);
  Begin(Scene::Logo);
  LogoScene();
  SetVideoMode(0x13);
  Begin(Scene::Greets);
  GreetsScene();
  SetVideoMode(3);
  Exit(0);
}

int PlayIntro(Machine& pc, SceneListener* listener, TextListener* texts) {
  Demo demo(pc);
  demo.listener = listener;
  demo.texts = texts;
  try {
    demo.RunDemo();
  } catch (const ProgramExit& exit) {
    // 0 after the last scene, 4 when WarpScene cannot get its buffer.
    return exit.code;
  }
}

}  // namespace tatitati
