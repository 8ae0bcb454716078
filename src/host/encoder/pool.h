#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/encoder/ffmpeg.h"
#include "host/encoder/part.h"

namespace tatitati {

// Encoders at work, each on a thread of its own, taking the parts in the order they come; the
// parts come back done in that same order. A part that fails carries its error.
//
// The parts not yet done hold their pictures, so at most `most_undone` are on their way at once.
// Parts done while an earlier one is still being made hold only their packets: up to
// kMostDoneAhead of them wait for it, so that one part slower than the rest does not leave the
// other workers idle.
class PartPool {
 public:
  // Makes one part, on a worker's thread; an exception it throws is the part's error. Each
  // worker keeps `kept` from one part to the next.
  using Encode = std::function<void(Part& part, Codec& kept)>;

  static constexpr std::size_t kMostDoneAhead = 8;

  PartPool(int workers, std::size_t most_undone, Encode encode);
  ~PartPool();  // stops the workers, between frames, and waits for them
  PartPool(const PartPool&) = delete;
  PartPool& operator=(const PartPool&) = delete;

  void Submit(std::unique_ptr<Part> part);
  // The first part in order once it is done. While it is not: nothing, unless `wait` says to
  // wait for it or too many parts are on their way, when it waits until one more may come.
  // Nothing when no part is left.
  std::unique_ptr<Part> TakeDone(bool wait);
  // Whether the workers are told to stop (asked by a part between its frames).
  bool Stopping();

 private:
  void Work();

  Encode encode_;
  std::size_t most_undone_;
  std::size_t undone_ = 0;  // parts submitted and not yet done
  std::mutex mutex_;
  std::condition_variable work_ready_, part_done_;
  std::deque<std::unique_ptr<Part>> parts_;  // all on their way, in order
  std::deque<Part*> queue_;                  // those no worker has taken yet
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tatitati
