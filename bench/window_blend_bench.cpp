// The window's cost of one --video-sync blend refresh at 1280 x 960 on SDL's software renderer:
// two frames of the greets scene's turning cube mixed (the crt look: each frame's look mixed)
// and drawn, as on every refresh the window shows between two frames. `core_at_60Hz_%` is the
// share of one core that costs at 60 refreshes a second (the goal: within 5 %); the X server's
// own work is not in it. Without DISPLAY the benchmark starts an Xvfb of its own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "host/window/frame_blender.h"
#include "host/window/window.h"
#include "run/cadence.h"
#include "run/intro_run.h"

namespace tatitati {
namespace {

// An X server in memory for the benchmarks that need a display, while the program runs.
class BenchDisplay {
 public:
  static bool Ready() {
    static BenchDisplay display;
    return display.ready_;
  }

 private:
  BenchDisplay() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      ready_ = true;
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    for (char c; ::poll(&wait, 1, 20'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n';)
      number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    ready_ = true;
  }
  ~BenchDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid_ = -1;
  bool ready_ = false;
};

double ProcessSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TwoFrames {
  std::array<std::vector<uint8_t>, 2> indices;
  std::array<std::vector<uint8_t>, 2> palettes;
  int64_t first = 0;
};

// Two frames of the turning cube, 40 s in.
const TwoFrames& CubeFrames() {
  static const TwoFrames frames = [] {
    struct Catch final : FrameSink {
      TwoFrames f;
      int have = 0;
      void ShowFrame(const Frame& frame) override {
        if (frame.time < 40 * kTicksPerSecond) return;
        if (have == 0) f.first = frame.number;
        f.indices[have].assign(frame.indices, frame.indices + kScreenBytes);
        f.palettes[have].assign(frame.palette, frame.palette + kPaletteBytes);
        if (++have == 2) throw RunStopped{frame.time};
      }
    } sink;
    RunSetup setup;
    setup.sink = &sink;
    RunIntro(setup);
    return sink.f;
  }();
  return frames;
}

void BM_WindowBlendRefresh(benchmark::State& state) {
  if (!BenchDisplay::Ready()) {
    state.SkipWithError("no display (Xvfb is not installed)");
    return;
  }
  const bool crt = state.range(0) != 0;
  const TwoFrames& two = CubeFrames();
  WindowSettings o;
  o.scale = 4;  // 1280 x 960
  o.crt_look = crt;
  o.look_given = true;
  Window window(o, nullptr);
  const std::array<Frame, 2> frames = {
      Frame{two.first, 0, two.indices[0].data(), two.palettes[0].data()},
      Frame{two.first + 1, 0, two.indices[1].data(), two.palettes[1].data()}};
  FrameBlender blender;
  blender.Add(frames[0], nullptr);
  blender.Add(frames[1], nullptr);
  // A refresh a quarter into the second frame, and one three quarters into it, in turn: every
  // refresh draws a new mix.
  std::array<FrameMix, 2> mixes{};
  for (int i = 0; i < 2; ++i) {
    mixes[i].count = 2;
    mixes[i].frames = {two.first, two.first + 1, 0};
    mixes[i].weights = {i == 0 ? 192 : 64, i == 0 ? 64 : 192, 0};
  }
  int k = 0;
  const double cpu_before = ProcessSeconds();
  for (auto _ : state) {
    const FrameMix& mix = mixes[k++ % 2];
    window.ShowMix(frames.data(), mix.weights.data(), 2, blender.Mix(mix));
  }
  // The process's processor time a refresh, 60 times a second, as a share of one core.
  state.counters["core_at_60Hz_%"] =
      100 * 60 * (ProcessSeconds() - cpu_before) / static_cast<double>(state.iterations());
  state.SetLabel(std::string(crt ? "crt look, " : "sharp, ") + window.renderer_name());
}
BENCHMARK(BM_WindowBlendRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tatitati
