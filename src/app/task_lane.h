#pragma once
// A line for the tasks of commands that must never run side by side. Each task still runs on a
// thread of its own, off the main thread, but only once every task that joined the line before it
// has left: they run one at a time, in the order their calls arrived.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

namespace orvane {

class TaskLane {
 public:
  using Ticket = std::uint64_t;

  // A place at the end of the line. Taken where the calls arrive, one after another (the main
  // thread), so that the line keeps their order whatever order their threads start in.
  Ticket join();
  // Blocks until every ticket taken before this one has left.
  void wait_turn(Ticket ticket);
  // Leaves the line: after the task, or at once when its thread never started (then the tickets
  // behind it do not wait for a task that will never come).
  void leave(Ticket ticket);

  // Tasks blocked in wait_turn now.
  std::size_t waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  Ticket next_ = 0;     // the ticket the next join hands out
  Ticket serving_ = 0;  // the ticket whose turn it is
  std::size_t waiting_ = 0;
  // Tickets that left before their turn came; skipped when it does.
  std::set<Ticket> left_early_;
};

}  // namespace orvane
