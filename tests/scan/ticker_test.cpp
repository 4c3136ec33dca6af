// The ticker's loop counted by structure (the sleep is a step the test controls), and the real
// thread for what only it can show: it stops, restarts, and its last tick carries the final count.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "scan/ticker.h"

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Counts the threads that ticked and have ended: a thread_local's destructor runs as its thread
// exits, before a join of that thread returns.
std::atomic<int> g_tick_threads_ended{0};
struct ThreadEnd {
  ~ThreadEnd() { g_tick_threads_ended.fetch_add(1); }
};

}  // namespace

TEST(TickerLoop, DoneBeforeTheFirstLookEmitsNothing) {
  std::atomic<bool> done{true};
  int ticks = 0, sleeps = 0;
  run_ticker(done, [&] { ++ticks; }, [&] { ++sleeps; });
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(sleeps, 0);
}

TEST(TickerLoop, LastTickFollowsTheStopWithTheFinalCounters) {
  struct Case {
    int stop_in_sleep;  // the sleep during which the worker finishes and sets done
    int ticks;
  };
  for (Case c : {Case{1, 1}, Case{3, 3}, Case{7, 7}}) {
    std::atomic<bool> done{false};
    std::atomic<int> counter{0};
    std::vector<int> seen;
    int sleeps = 0;
    run_ticker(
        done, [&] { seen.push_back(counter.load()); },
        [&] {
          if (++sleeps == c.stop_in_sleep) {
            counter.store(42);  // the worker's last update, then done
            done.store(true);
          } else {
            counter.fetch_add(1);
          }
        });
    ASSERT_EQ(static_cast<int>(seen.size()), c.ticks) << c.stop_in_sleep;
    EXPECT_EQ(seen.back(), 42);
  }
}

TEST(TickerLoop, StopDuringATickGetsOneMoreTick) {
  std::atomic<bool> done{false};
  std::atomic<int> counter{0};
  std::vector<int> seen;
  run_ticker(
      done,
      [&] {
        seen.push_back(counter.load());
        if (seen.size() == 2) {  // the worker finishes while this tick is being read
          counter.store(99);
          done.store(true);
        }
      },
      [] {});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back(), 99);
}

TEST(Ticker, StopsWithAFinalTickAndRestarts) {
  Ticker ticker;
  std::atomic<int> counter{0};
  std::atomic<int> ticks{0};
  std::atomic<int> last{-1};
  auto tick = [&] {
    thread_local ThreadEnd end;  // made in the ticker's thread by its first tick
    last.store(counter.load());
    ticks.fetch_add(1);
  };
  g_tick_threads_ended.store(0);
  ASSERT_TRUE(ticker.start(tick));
  EXPECT_TRUE(ticker.running());
  auto until = std::chrono::steady_clock::now() + 20s;
  while (ticks.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_GE(ticks.load(), 2);
  counter.store(7);
  ticker.stop();
  EXPECT_FALSE(ticker.running());
  EXPECT_EQ(last.load(), 7);
  // The thread that ticked has ended once stop returns, so no tick can follow it.
  EXPECT_EQ(g_tick_threads_ended.load(), 1) << "stop returned before the ticker's thread ended";
  int after = ticks.load();
  ticker.stop();  // idempotent
  EXPECT_EQ(ticks.load(), after) << "no tick after stop returned";

  // A second run on the same ticker, stopped at once: at most the one last tick.
  ticks.store(0);
  ASSERT_TRUE(ticker.start(tick));
  ticker.stop();
  EXPECT_LE(ticks.load(), 1);
  EXPECT_EQ(g_tick_threads_ended.load(), 1 + ticks.load()) << "the second thread, if it ticked, has ended too";
}
