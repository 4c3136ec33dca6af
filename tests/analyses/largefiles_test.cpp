/*
 * Tests the large-file scan through scan_largefiles and scan_largefiles_task: an inclusive minimum
 * on allocated size, the fields of each item, times missing once a file is gone from a cached
 * tree, how often the cancel flag is looked at, and times of files below PATH_MAX's reach.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

#include <gtest/gtest.h>

#include "analyses/largefiles.h"
#include "analysis_test_util.h"
#include "platform/deep_path.h"
#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/deep_tree.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Sets the run's flag when the first item goes out, so the cadence of the flag checks shows in the
// number of items that follow.
class CancelOnFirstItem : public EventSink {
 public:
  explicit CancelOnFirstItem(CancelFlag flag) : flag_(std::move(flag)) {}
  // The flag is set again on every item; only the first store changes it.
  void emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(mutex_);
    if (event == "large:item") {
      ++items_;
      flag_->store(true);
    }
    if (event == "large:done") done_ = payload;
  }
  std::size_t items() const { return items_; }
  json done() const { return done_; }

 private:
  CancelFlag flag_;
  std::mutex mutex_;
  std::size_t items_ = 0;
  json done_;
};

}  // namespace

// Minima 0, 1, the big file's allocated size and one more: 0 keeps the empty file, 1 drops it,
// at_big still keeps big since the bound is inclusive, and at_big + 1 leaves nothing.
TEST(LargeFiles, MinimumIsInclusiveOnAllocatedSize) {
  scan_testing::reset();
  ScratchDir d;
  std::string empty = d.write("empty", 0);
  std::string small = d.write("small", 100);
  std::string big = d.write("deep/big", 300000);
  const std::uint64_t at_big = allocated_size(big);
  struct Case {
    std::uint64_t min;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases = {
      {0, {big, empty, small}},
      {1, {big, small}},
      {at_big, {big}},
      {at_big + 1, {}},
  };
  // The expected lists are sorted to be compared with item_paths.
  for (auto& c : cases) std::sort(c.expected.begin(), c.expected.end());
  for (const auto& c : cases) {
    Harness h;
    hold_until_first_tick(h, "large:tick");
    ASSERT_TRUE(h.call("scan_largefiles", scan_args("l", "root", d.path(), c.min)).ok);
    EXPECT_EQ(item_paths(h), c.expected) << c.min;
    json done = only_event(h, "large:done");
    // matched equals the number of items sent.
    EXPECT_EQ(to_json_text(done), R"({"scan_id":"l","matched":)" + std::to_string(c.expected.size()) +
                                      R"(,"canceled":false})");
    EXPECT_TRUE(ticks_precede(h, "large:tick", "large:done"));
  }
  scan_testing::reset();
}

TEST(LargeFiles, ItemCarriesNameSizeAndModificationTime) {
  scan_testing::reset();
  ScratchDir d;
  std::string recent = d.write("recent", 5000);
  std::string old = d.write("old", 5000);
  // Both access and modification time are set to -86400 s.
  timespec times[2] = {{-86400, 0}, {-86400, 0}};  // a day before 1970
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  struct stat st;
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  // A file system that cannot store the negative time clamps it, and the test skips.
  if (st.st_mtim.tv_sec >= 0) GTEST_SKIP() << "this file system cannot store times before 1970";
  // st now holds recent's time, which its item must report as "modified".
  ASSERT_EQ(stat(recent.c_str(), &st), 0);

  Harness h;
  ASSERT_TRUE(h.call("scan_largefiles", scan_args("l", "root", d.path(), 1)).ok);
  ASSERT_EQ(h.events_named("large:item").size(), 2u);
  for (const auto& item : h.events_named("large:item")) {
    if (item["name"] == "recent") {
      EXPECT_EQ(to_json_text(item), R"({"scan_id":"l","path":")" + recent + R"(","name":"recent","size":)" +
                                        std::to_string(allocated_size(recent)) + R"(,"modified":)" +
                                        std::to_string(st.st_mtim.tv_sec) + "}");
    } else {
      EXPECT_EQ(item["name"], "old");
      // A modification time before 1970 is reported as null.
      EXPECT_TRUE(item["modified"].is_null());
    }
  }
  // Served from the cache after the file went away: still reported, without a time.
  ASSERT_EQ(unlink(recent.c_str()), 0);
  Harness again;
  ASSERT_TRUE(again.call("scan_largefiles", scan_args("l2", "root", d.path(), 1)).ok);
  ASSERT_EQ(again.events_named("large:item").size(), 2u);
  for (const auto& item : again.events_named("large:item")) EXPECT_TRUE(item["modified"].is_null());
  scan_testing::reset();
}

TEST(LargeFiles, FlagIsLookedAtOncePer4096Entries) {
  scan_testing::reset();
  struct Case {
    std::size_t files;
    std::size_t items;
  };
  // Cancelled at the first item: the run goes on to the check before the 4096th entry.
  for (const Case c : {Case{5000, kLargeFilesCancelStride - 1}, Case{300, 300}}) {
    ScratchDir d;
    for (std::size_t i = 0; i < c.files; ++i) {
      int fd = open((d / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
    }
    ScanRequest req;
    req.scan_id = "cadence";
    req.root = d.path();
    req.cancel = std::make_shared<std::atomic<bool>>(false);
    auto sink = std::make_shared<CancelOnFirstItem>(req.cancel);
    AppHandle app{sink};
    // Runs the task on this thread; it reports success even when canceled.
    ASSERT_TRUE(scan_largefiles_task(req, app));
    EXPECT_EQ(sink->items(), c.items) << c.files;
    EXPECT_EQ(sink->done()["matched"], c.items);
    EXPECT_EQ(sink->done()["canceled"], true);
  }
  scan_testing::reset();
}

// A file below a chain deeper than 2 × PATH_MAX still gets its modification time.
TEST(LargeFiles, FilesDeeperThanTheSystemPathLimitCarryTheirTime) {
  scan_testing::reset();
  ScratchDir d;
  DeepChain chain(d.path(), 2 * PATH_MAX);
  std::string deep = chain.write("deep", std::string(5000, 'x'));
  struct stat st;
  // st gives the time the item must carry.
  ASSERT_EQ(deep_stat(deep, st, true), 0);
  Harness h;
  ASSERT_TRUE(h.call("scan_largefiles", scan_args("l", "root", d.path(), 1)).ok);
  json item = only_event(h, "large:item");
  EXPECT_EQ(item["path"], deep);
  EXPECT_EQ(item["modified"], static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  scan_testing::reset();
}
