#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include "intro/pc.h"
#include "machine/machine.h"

namespace tatitati {

enum class Scene { Title, Warp, Logo, Greets };

inline constexpr const char* kSceneNames[] = {"title", "warp", "logo", "greets"};
// How many scenes the intro plays: one name for each.
inline constexpr int kSceneCount = static_cast<int>(std::size(kSceneNames));
static_assert(kSceneCount == static_cast<int>(Scene::Greets) + 1);

// Where each scene starts, of those a run reaches.
using SceneStarts = std::array<std::optional<Ticks>, kSceneCount>;

// Told where each scene starts, for the hosts' use (seeking, a status line); the intro does not
// depend on it.
class SceneListener {
 public:
  virtual ~SceneListener() = default;
  virtual void SceneStarted(Scene scene, Ticks time) = 0;
};

// One run of the intro on a machine. The scenes are its member functions, so they call the
// primitives by name; the state that outlives a scene (the warp's wave tables, the random
// generator's seed) belongs to the run and starts at zero, as a program's globals do.
class Demo : public Pc {
 public:
  explicit Demo(Machine& pc) : Pc(pc) {}

  // Plays the four scenes and ends the program; leaves by ProgramExit, always.
  [[noreturn]] void RunDemo();

  void TitleScene();
  void WarpScene();
  void LogoScene();
  void GreetsScene();

  // Marks the start of a scene for the listener, if any.
  void Begin(Scene scene) {
    if (listener) listener->SceneStarted(scene, machine().now());
  }

  SceneListener* listener = nullptr;
  std::array<int16_t, 180> WaveSine{};
  std::array<int16_t, 180> WaveCosine{};
  uint32_t RandomSeed = 0;
};

// Runs the intro to its end on `pc` and returns its exit code.
int PlayIntro(Machine& pc, SceneListener* listener = nullptr, TextListener* texts = nullptr);

}  // namespace tatitati
