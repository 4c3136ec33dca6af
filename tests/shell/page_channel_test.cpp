// The ordered channel to the main thread: whatever thread posts, deliveries run on the main
// thread, in the order they were posted.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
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

TEST(PageChannel, JoinsEntriesPostedBackToBackAndKeepsThemInOrderWithOtherPosts) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  PageChannel channel;
  std::vector<std::string> runs;
  auto run = [&](const std::string& text, std::size_t entries) {
    runs.push_back(text);
    // Every run tells how many entries it joined.
    EXPECT_EQ(json::parse(text).size(), entries) << text.substr(0, 40);
  };
  const std::string big(PageChannel::kJoinedBytes / 2 - 10, 'x');
  std::thread worker([&] {
    channel.post_entry("1", run);
    channel.post_entry("2", run);
    channel.post([&] { runs.push_back("answer"); });
    channel.post_entry("3", run);
    for (std::size_t i = 0; i < PageChannel::kJoinedEntries; ++i) channel.post_entry("4", run);
    channel.post([&] { runs.push_back("answer"); });
    // A run stays within kJoinedBytes: the third of these starts a run of its own.
    for (int i = 0; i < 3; ++i) channel.post_entry('"' + big + '"', run);
  });
  worker.join();
  iterate_until([&] { return runs.size() == 7; });
  g_main_context_release(nullptr);
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(runs[0], "[1,2]");
  EXPECT_EQ(runs[1], "answer");
  // A joined run holds at most kJoinedEntries entries; the rest start the next run.
  EXPECT_EQ(json::parse(runs[2]).size(), PageChannel::kJoinedEntries);
  EXPECT_TRUE(runs[2].starts_with("[3,4,4"));
  EXPECT_EQ(runs[3], "[4]");
  EXPECT_EQ(runs[4], "answer");
  EXPECT_EQ(json::parse(runs[5]), json::array({big, big}));
  EXPECT_EQ(json::parse(runs[6]), json::array({big}));
}

}  // namespace
}  // namespace orvane
