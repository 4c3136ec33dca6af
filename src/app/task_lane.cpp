/*
 * Hands out increasing tickets under one mutex. A task proceeds once serving_ reaches its ticket,
 * and each leave wakes all waiters.
 */
#include "app/task_lane.h"

namespace orvane {

TaskLane::Ticket TaskLane::join() {
  std::lock_guard lock(mutex_);
  return next_++;
}

void TaskLane::wait_turn(Ticket ticket) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  turn_.wait(lock, [&] { return serving_ == ticket; });
  --waiting_;
}

void TaskLane::leave(Ticket ticket) {
  {
    std::lock_guard lock(mutex_);
    if (ticket != serving_) {
      left_early_.insert(ticket);
      return;
    }
    // Skips tickets that left early. For example, if 3 leaves while 4 has already left early,
    // serving_ becomes 5.
    ++serving_;
    while (left_early_.erase(serving_)) ++serving_;
  }
  turn_.notify_all();
}

std::size_t TaskLane::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace orvane
