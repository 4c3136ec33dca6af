// The line of tasks that must not run side by side: turns come in the order of the tickets, and a
// ticket that leaves before its turn (its thread never started) holds nobody up.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/task_lane.h"

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Waits until `n` tasks wait in the lane; false after a bound.
bool waiting_reaches(const TaskLane& lane, std::size_t n) {
  for (int i = 0; i < 60'000 && lane.waiting() != n; ++i) std::this_thread::sleep_for(1ms);
  return lane.waiting() == n;
}

}  // namespace

TEST(TaskLane, TurnsFollowTheTicketsAndSkipThoseThatLeftEarly) {
  struct Case {
    const char* name;
    std::vector<int> left_early;  // of the tickets 1 to 4, those whose thread never started
  } cases[] = {
      {"all run", {}},
      {"the second never started", {1}},
      {"the last never started", {4}},
      {"all behind the first never started", {1, 2, 3, 4}},
      {"every other never started", {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskLane lane;
    std::vector<TaskLane::Ticket> tickets;
    for (int i = 0; i < 5; ++i) tickets.push_back(lane.join());
    for (int i : c.left_early) lane.leave(tickets[static_cast<std::size_t>(i)]);

    // The tasks start in reverse order; each one records itself when its turn has come.
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> tasks;
    std::size_t started = 0;
    for (int i = 4; i >= 1; --i) {
      if (std::find(c.left_early.begin(), c.left_early.end(), i) != c.left_early.end()) continue;
      ++started;
      tasks.emplace_back([&, i] {
        lane.wait_turn(tickets[static_cast<std::size_t>(i)]);
        {
          std::lock_guard lock(mutex);
          order.push_back(i);
        }
        lane.leave(tickets[static_cast<std::size_t>(i)]);
      });
    }
    // The first ticket holds the line: nobody behind it has had a turn.
    ASSERT_TRUE(waiting_reaches(lane, started));
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(order.empty());
    }
    lane.wait_turn(tickets[0]);
    lane.leave(tickets[0]);
    for (auto& t : tasks) t.join();

    std::vector<int> expected;
    for (int i = 1; i <= 4; ++i)
      if (std::find(c.left_early.begin(), c.left_early.end(), i) == c.left_early.end()) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(lane.waiting(), 0u);
    // A ticket taken afterwards has its turn at once.
    TaskLane::Ticket later = lane.join();
    lane.wait_turn(later);
    lane.leave(later);
  }
}
