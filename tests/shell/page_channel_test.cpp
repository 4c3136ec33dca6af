// The ordered channel to the main thread: whatever thread posts, deliveries run on the main
// thread, in the order they were posted.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/page_channel.h"

namespace orvane {
namespace {

// Runs the default main context on this thread until `done` holds, or gives up after 20 s.
template <class Done>
void iterate_until(Done done) {
  gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(PageChannel, DeliversEveryThreadsPostsInOrderOnTheMainThread) {
  // The test's thread owns the default context, as the window's main thread does.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  PageChannel channel;
  const std::thread::id main = std::this_thread::get_id();
  constexpr int kThreads = 4, kPosts = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> delivered{0}, off_main{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        channel.post([&, t, i] {
          if (std::this_thread::get_id() != main) ++off_main;
          seen[t].push_back(i);
          ++delivered;
        });
      }
    });
  }
  iterate_until([&] { return delivered == kThreads * kPosts; });
  for (auto& w : workers) w.join();
  iterate_until([&] { return delivered == kThreads * kPosts; });
  g_main_context_release(nullptr);

  EXPECT_EQ(off_main, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(PageChannel, APostMadeDuringADeliveryWaitsForTheQueue) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  PageChannel channel;
  std::vector<std::string> order;
  std::thread worker([&] {
    channel.post([&] {
      order.push_back("answer 1");
      // Main thread, inside a delivery: this must not overtake "event 2" queued before it.
      channel.post([&] { order.push_back("answer 3"); });
    });
    channel.post([&] { order.push_back("event 2"); });
  });
  worker.join();
  iterate_until([&] { return order.size() == 3; });
  g_main_context_release(nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"answer 1", "event 2", "answer 3"}));
}

TEST(PageChannel, JoinsScriptsPostedBackToBackAndKeepsThemInOrderWithOtherPosts) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  PageChannel channel;
  std::vector<std::string> runs;
  auto run = [&](const std::string& script) { runs.push_back(script); };
  std::thread worker([&] {
    channel.post_script("a", run);
    channel.post_script("b", run);
    channel.post([&] { runs.push_back("answer"); });
    channel.post_script("c", run);
    for (std::size_t i = 0; i < PageChannel::kJoinedScripts; ++i) channel.post_script("d", run);
  });
  worker.join();
  iterate_until([&] { return runs.size() == 4; });
  g_main_context_release(nullptr);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], "a\nb");
  EXPECT_EQ(runs[1], "answer");
  // A joined run holds at most kJoinedScripts scripts; the rest start the next run.
  EXPECT_EQ(std::count(runs[2].begin(), runs[2].end(), '\n') + 1, static_cast<long>(PageChannel::kJoinedScripts));
  EXPECT_TRUE(runs[2].starts_with("c\nd"));
  EXPECT_EQ(runs[3], "d");
}

}  // namespace
}  // namespace orvane
