#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "host/encoder/pool.h"

namespace tatitati {
namespace {

using namespace std::chrono_literals;

// Parts that the test lets through one by one: the first is held until released; the rest
// are made at once, and counted.
class Parts {
 public:
  void Encode(Part& part) {
    std::unique_lock lock(mutex_);
    if (part.first == 0) {
      // Held until released; a pool that waits for it before taking more parts would hang,
      // so the wait ends after a while and the test sees the order it was given.
      released_.wait_for(lock, 10s, [&] { return released_flag_; });
      return;
    }
    ++made_;
    made_signal_.notify_all();
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_flag_ = true;
    }
    released_.notify_all();
  }
  bool WaitMade(int n) {
    std::unique_lock lock(mutex_);
    return made_signal_.wait_for(lock, 10s, [&] { return made_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_, made_signal_;
  bool released_flag_ = false;
  int made_ = 0;
};

std::unique_ptr<Part> PartAt(int64_t first) {
  auto part = std::make_unique<Part>();
  part->first = first;
  return part;
}

// One part far slower than the rest (a hard scene) holds back the writing of those after it,
// not their making: the other worker goes on with later parts while it is made.
TEST(EncoderPool, ASlowPartLeavesTheOtherWorkersBusy) {
  constexpr int kWorkers = 2;
  Parts parts;
  PartPool pool(kWorkers, kWorkers + 1, [&](Part& part, Codec&) { parts.Encode(part); });
  pool.Submit(PartAt(0));
  // While part 0 is made, the others are taken and made in turn, up to the parts done that may
  // wait for it; nothing comes back before it.
  const int ahead = static_cast<int>(PartPool::kMostDoneAhead) + kWorkers;
  for (int i = 1; i < ahead; ++i) {
    pool.Submit(PartAt(i));
    ASSERT_EQ(pool.TakeDone(false), nullptr) << "part " << i;
    ASSERT_TRUE(parts.WaitMade(i)) << "part " << i << " was not made while part 0 was";
  }
  parts.Release();
  for (int i = 0; i < ahead; ++i) {
    const std::unique_ptr<Part> done = pool.TakeDone(true);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->first, i);
  }
  EXPECT_EQ(pool.TakeDone(true), nullptr);
}

}  // namespace
}  // namespace tatitati
