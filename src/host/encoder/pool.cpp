/*
 * Runs parts on worker threads and returns them in the order submitted. parts_ owns each part
 * until TakeDone hands it out, while queue_ only points at those waiting for a worker. One mutex
 * guards both, but encoding runs outside it.
 */
#include "host/encoder/pool.h"

#include <exception>
#include <utility>

namespace tatitati {

PartPool::PartPool(int workers, std::size_t most_undone, Encode encode)
    : encode_(std::move(encode)), most_undone_(most_undone) {
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

PartPool::~PartPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PartPool::Submit(std::unique_ptr<Part> part) {
  Part* const taken = part.get();
  {
    std::lock_guard lock(mutex_);
    parts_.push_back(std::move(part));
    queue_.push_back(taken);
    ++undone_;
  }
  work_ready_.notify_one();
}

std::unique_ptr<Part> PartPool::TakeDone(bool wait) {
  std::unique_lock lock(mutex_);
  if (parts_.empty()) return nullptr;
  // With most_undone_ at 5, a caller that won't wait gets nothing back while at most 4 parts are
  // undone and 12 held; beyond that it blocks.
  const auto room = [&] {
    return !wait && undone_ < most_undone_ && parts_.size() < most_undone_ + kMostDoneAhead;
  };
  part_done_.wait(lock, [&] { return parts_.front()->done || room(); });
  if (!parts_.front()->done) return nullptr;
  std::unique_ptr<Part> part = std::move(parts_.front());
  parts_.pop_front();
  return part;
}

bool PartPool::Stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void PartPool::Work() {
  Codec kept;
  for (;;) {
    Part* part;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      part = queue_.front();
      queue_.pop_front();
    }
    try {
      encode_(*part, kept);
    } catch (const EncodeError& e) {
      part->error = e.what;
      // An encoder that failed midway is dropped, so the next part starts with a fresh one.
      kept.reset();
    } catch (const std::exception& e) {
      part->error = e.what();
      kept.reset();
    }
    {
      // Set after the error and packets are written, so whoever sees done under the lock sees them
      // too.
      std::lock_guard lock(mutex_);
      part->done = true;
      --undone_;
    }
    part_done_.notify_all();
  }
}

}  // namespace tatitati
