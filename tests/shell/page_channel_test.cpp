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
  auto run = [&](const std::string& text, PageChannel::Taken taken) {
    runs.push_back(text);
    taken();
  };
  const std::string big(PageChannel::kJoinedBytes / 2 - 10, 'x');
  std::thread worker([&] {
    channel.post_entries({"1"}, run);
    channel.post_entries({"2"}, run);
    channel.post([&] { runs.push_back("answer"); });
    channel.post_entries({"3", "4"}, run);
    for (int i = 0; i < 2000; ++i) channel.post_entries({"5"}, run);
    channel.post([&] { runs.push_back("answer"); });
    // A run stays within kJoinedBytes: the third of these starts a run of its own.
    for (int i = 0; i < 3; ++i) channel.post_entries({'"' + big + '"'}, run);
  });
  worker.join();
  iterate_until([&] { return runs.size() == 6; });
  g_main_context_release(nullptr);
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0], "[1,2]");
  EXPECT_EQ(runs[1], "answer");
  EXPECT_EQ(json::parse(runs[2]).size(), 2002u);
  EXPECT_TRUE(runs[2].starts_with("[3,4,5,5"));
  EXPECT_EQ(runs[3], "answer");
  EXPECT_EQ(json::parse(runs[4]), json::array({big, big}));
  EXPECT_EQ(json::parse(runs[5]), json::array({big}));
}

TEST(PageChannel, HandsOverOneRunAtATimeAndJoinsWhatQueuesMeanwhileIntoTheNext) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  PageChannel channel;
  std::vector<std::string> seen;
  std::vector<PageChannel::Taken> waiting;
  auto run = [&](const std::string& text, PageChannel::Taken taken) {
    seen.push_back(text);
    waiting.push_back(std::move(taken));
  };
  channel.post_entries({"1"}, run);
  iterate_until([&] { return seen.size() == 1; });
  // The page has not taken the first run in: everything after it waits, the answer included, and
  // the entries join into one run however many calls brought them.
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) channel.post_entries({"2"}, run);
    channel.post([&] { seen.push_back("answer"); });
    channel.post_entries({"3"}, run);
  });
  worker.join();
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "[1]");

  // Taken in twice counts once: the second run is handed over, and nothing after it.
  PageChannel::Taken first = waiting[0];
  first();
  first();
  iterate_until([&] { return seen.size() == 2; });
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(json::parse(seen[1]), json(std::vector<int>(1000, 2)));

  PageChannel::Taken second = waiting[1];
  second();
  iterate_until([&] { return seen.size() == 4; });
  g_main_context_release(nullptr);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2], "answer");
  EXPECT_EQ(seen[3], "[3]");
}

}  // namespace
}  // namespace orvane
