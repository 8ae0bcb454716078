// The viewer's loop without a platform: a host whose inputs come in bursts, as a page's requests
// and a window's events come several in one refresh, and a run that starts again from its first
// frame when the loop says so. Every frame is due at once; a paused run with no input to come
// ends the test.

#include "run/viewer_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "small_run_map.h"

namespace tatitati {
namespace {

using testing::SmallMap;

struct Stopped {};
struct Replayed {};
struct Still {};  // paused, and nothing more comes

class ScriptedHost;
using Input = std::function<void(Viewer&, ScriptedHost&)>;

class ScriptedHost final : public ViewerHost {
 public:
  explicit ScriptedHost(Viewer& viewer) : viewer_(viewer) {}

  // When frame `frame` is first put on screen, `inputs` come, all before the loop's next turn.
  void When(int64_t frame, std::vector<Input> inputs) { script_[frame] = std::move(inputs); }
  // The next turn's AfterInput plays the run again from its start, to the move's frame or the
  // frame on screen (as the page does for a first wish for the reduced picture).
  void WishForFilter() { wish_ = true; }

  const std::vector<int64_t>& shown() const { return shown_; }
  int replays = 0;
  std::optional<Ticks> stopped_at;

 private:
  void Arrived(const Frame& /*frame*/) override {}
  bool TakeInput() override {
    if (waiting_.empty()) return false;
    const Input input = waiting_.front();
    waiting_.pop_front();
    input(viewer_, *this);
    return true;
  }
  void AfterInput() override {
    if (!wish_) return;
    wish_ = false;
    viewer_.StartAtFrame(viewer_.target().value_or(viewer_.shown()));
    throw Replayed{};
  }
  void Stop(Ticks t) override {
    stopped_at = t;
    throw Stopped{};
  }
  void Replay(Ticks /*t*/) override { throw Replayed{}; }
  bool Ready(Ticks /*t*/, Until until) override {
    return until != Until::Ended && !viewer_.paused();
  }
  void Idle(Ticks /*t*/, Until /*until*/) override {
    if (waiting_.empty()) throw Still{};
  }
  void ShowMoved(const Frame& frame) override { Put(frame); }
  void ShowInTime(const Frame& frame) override { Put(frame); }

  void Put(const Frame& frame) {
    viewer_.Showing(frame.number, frame.time);
    shown_.push_back(frame.number);
    const auto at = script_.find(frame.number);
    if (at == script_.end()) return;
    waiting_.insert(waiting_.end(), at->second.begin(), at->second.end());
    script_.erase(at);
  }

  Viewer& viewer_;
  std::map<int64_t, std::vector<Input>> script_;
  std::deque<Input> waiting_;
  bool wish_ = false;
  std::vector<int64_t> shown_;
};

// Runs the intro's frames through the loop as a run does: from the first frame, again after a
// Replay, until the run ends, is ended, or waits with nothing to come.
void PlayRuns(ViewerLoop& loop, ScriptedHost& host, const RunMap& map) {
  for (;;) {
    try {
      for (int64_t n = 0; n <= map.last_frame; ++n)
        loop.Show(Frame{n, FrameTime(n, map), nullptr, nullptr});
      loop.Wait(map.last_time, map.last_frame + 1, ViewerHost::Until::Resumed);
      return;
    } catch (const Replayed&) {
      ++host.replays;
    } catch (const Stopped&) {
      return;
    } catch (const Still&) {
      return;
    }
  }
}

Input Command(ViewerCommand command) {
  return [command](Viewer& viewer, ScriptedHost&) { viewer.Command(command); };
}
Input MoveTo(int64_t frame) {
  return [frame](Viewer& viewer, ScriptedHost&) { viewer.MoveTo(frame); };
}
Input Wish() {
  return [](Viewer&, ScriptedHost& host) { host.WishForFilter(); };
}

// Inputs that come together, while one frame is on screen and the next is waited for, are each
// taken from where the one before went: a move is carried out (its frame shown) before the next
// input is taken, so that no seek is lost to the input after it.
TEST(ViewerLoop, InputsInOneRefreshEachFromTheMoveBefore) {
  const RunMap map = SmallMap();
  const int64_t last = map.last_frame;
  using C = ViewerCommand;
  const struct {
    const char* name;
    int64_t at;  // the inputs come while this frame is on screen
    std::vector<Input> inputs;
    std::vector<int64_t> shown;  // from frame `at` on, until the run ends or stays paused
    int replays;
    bool ended;
  } cases[] = {
      {"a seek and a step: the seek's frame, then one on from it",
       100,
       {MoveTo(500), Command(C::StepForward)},
       {100, 500, 501},
       0,
       false},
      {"a seek back and a step",
       300,
       {MoveTo(50), Command(C::StepForward)},
       {300, 50, 51},
       1,
       false},
      {"two moves on, then a pause",
       100,
       {Command(C::Forward), Command(C::Forward), Command(C::Pause)},
       {100, 100 + kMoveFrames, 100 + 2 * kMoveFrames},
       0,
       false},
      {"a seek, then the end: the seek's frame is shown first",
       100,
       {MoveTo(500), Command(C::End)},
       {100, 500},
       0,
       true},
      {"a first wish for the filter with a move: the run again, to the move's frame",
       100,
       {Wish(), Command(C::Forward), Command(C::Pause)},
       {100, 100 + kMoveFrames},
       1,
       false},
      {"a step back as the last frame is shown: back from the end",
       last,
       {Command(C::StepBack)},
       {last, last - 1},
       1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer viewer(map);
    viewer.StartAtFrame(0);
    ScriptedHost host(viewer);
    ViewerLoop loop(viewer, host);
    host.When(c.at, c.inputs);
    PlayRuns(loop, host, map);
    const auto from = std::find(host.shown().begin(), host.shown().end(), c.at);
    ASSERT_NE(from, host.shown().end());
    EXPECT_EQ(std::vector<int64_t>(from, host.shown().end()), c.shown);
    EXPECT_EQ(host.replays, c.replays);
    EXPECT_EQ(viewer.ended(), c.ended);
  }
}

// A run with no input plays every frame in its time, then waits at its end while paused only.
TEST(ViewerLoop, PlaysEveryFrameWithNoInput) {
  const RunMap map = SmallMap();
  Viewer viewer(map);
  viewer.StartAtFrame(0);
  ScriptedHost host(viewer);
  ViewerLoop loop(viewer, host);
  PlayRuns(loop, host, map);
  ASSERT_EQ(host.shown().size(), static_cast<std::size_t>(map.last_frame + 1));
  for (int64_t n = 0; n <= map.last_frame; ++n) EXPECT_EQ(host.shown()[n], n);
  EXPECT_EQ(host.replays, 0);
}

// The end is told the time the run was waiting for: the frame that would have come next.
TEST(ViewerLoop, TheEndIsToldTheTimeWaitedFor) {
  const RunMap map = SmallMap();
  Viewer viewer(map);
  viewer.StartAtFrame(0);
  ScriptedHost host(viewer);
  ViewerLoop loop(viewer, host);
  host.When(200, {Command(ViewerCommand::End)});
  PlayRuns(loop, host, map);
  EXPECT_EQ(host.shown().back(), 200);
  EXPECT_EQ(host.stopped_at, FrameTime(201, map));
}

}  // namespace
}  // namespace tatitati
