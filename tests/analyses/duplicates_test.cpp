/*
 * Tests the duplicate search: each test builds files in a scratch folder, runs scan_duplicates
 * through a Harness (or the task directly with a canceling sink), and checks the dup:group and
 * dup:done events it emits. Expected groups come from b3sum hashes, the walk order of the
 * large-file scan, hard links against a bind-mounted second path, files changed after the tree was
 * cached, cancelation, an inotify watch on opens, pseudo-files and paths past PATH_MAX.
 * scan_testing::reset() runs before and after the tests so a cached tree or hold from one test
 * does not reach the next.
 */
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "analyses/duplicates.h"
#include "analyses/file_hash.h"
#include "analysis_test_util.h"
#include "hash_test_util.h"
#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/deep_tree.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Starts the search with scan id "dup" and returns its result; its events stay in h, where callers
// read the groups after this returns.
CommandResult run_search(Harness& h, const std::string& root, std::uint64_t min_bytes) {
  auto f = h.start("scan_duplicates", scan_args("dup", "root", root, min_bytes));
  // A search stuck on a special file must fail the test, not hang it.
  if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return CommandResult::failure("the search did not finish");
  return f.get();
}

// A folder bound over another inside the scratch folder, undone before the scratch folder goes.
class BindMount {
 public:
  // ok_ records whether the bind succeeded; without the privilege to mount it fails and the caller
  // skips.
  BindMount(const std::string& from, const std::string& onto) : onto_(onto) {
    ok_ = mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    // The unmount only runs when the bind took, so a failed bind never unmounts something else at
    // onto; MNT_DETACH detaches it even while it is still in use.
    if (ok_) umount2(onto_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }

 private:
  std::string onto_;
  bool ok_ = false;
};

}  // namespace

// The sizes 1, k-1, k, k+1 and 3k+5 make hashing end inside, on and past the edge of one read
// buffer. Each size gets its own folder, so a group's folder names its expected entry.
TEST(Duplicates, GroupsCarryB3sumHashesAndReclaimableBytes) {
  scan_testing::reset();
  if (!b3sum_of("/dev/null")) GTEST_SKIP() << "b3sum is not installed";
  ScratchDir d;
  const std::size_t k = kHashReadSize;
  std::uint64_t reclaimable = 0;
  std::map<std::string, std::pair<std::string, std::uint64_t>> expected;  // first path -> hash, copies
  for (std::size_t size : {std::size_t{1}, k - 1, k, k + 1, 3 * k + 5}) {
    // Seeding by size gives every folder different content, so copies only ever pair within one
    // folder.
    std::string content = seeded_bytes(size, size);
    std::string dir = "s" + std::to_string(size);
    std::string a = d.write_text(dir + "/a", content);
    d.write_text(dir + "/b", content);
    std::size_t copies = 2;
    if (size == k + 1) {
      d.write_text(dir + "/c", content);  // three copies
      copies = 3;
    }
    // Same allocated size, other content: never in a group.
    std::string other = content;
    // Flipping the last byte keeps the length and allocated size, so only the hash can keep
    // "other" out of the group.
    other.back() ^= 1;
    d.write_text(dir + "/other", other);
    expected[a] = {*b3sum_of(a), copies};
    // Each group frees all copies but one: a pair adds one allocated size, the three copies at
    // size k+1 add two.
    reclaimable += (copies - 1) * allocated_size(a);
  }
  Harness h;
  hold_until_first_tick(h, "dup:tick");
  auto r = run_search(h, d.path(), 1);
  ASSERT_TRUE(r.ok) << r.error;
  auto groups = h.events_named("dup:group");
  ASSERT_EQ(groups.size(), expected.size());
  for (const auto& g : groups) {
    // The first path may be a or b, so the group is matched through its folder rather than through
    // its first path.
    std::string first = g["paths"][0]["path"];
    std::string dir = first.substr(0, first.rfind('/'));
    auto it = expected.find(dir + "/a");
    ASSERT_NE(it, expected.end()) << first;
    EXPECT_EQ(g["hash"], it->second.first);
    EXPECT_EQ(g["count"], it->second.second);
    EXPECT_EQ(g["size"], allocated_size(it->first));
    EXPECT_EQ(g["paths"].size(), it->second.second);
    for (const auto& p : g["paths"]) {
      EXPECT_EQ(p["path"].get<std::string>().substr(0, dir.size() + 1), dir + "/");
      EXPECT_NE(p["name"], "other");
      // The path is the first key of each entry in the group's path list.
      EXPECT_EQ(to_json_text(p).rfind(R"({"path":)", 0), 0u);
    }
    std::vector<std::string> keys;
    for (auto& [key, value] : g.items()) keys.push_back(key);
    // The keys of a group event come in this fixed order, as the raw JSON text of the done event
    // shows too.
    EXPECT_EQ(keys, (std::vector<std::string>{"scan_id", "hash", "size", "count", "paths"}));
  }
  json done = only_event(h, "dup:done");
  // Five groups, one per size; the "other" files never pair.
  EXPECT_EQ(to_json_text(done), R"({"scan_id":"dup","groups":5,"reclaimable":)" + std::to_string(reclaimable) +
                                    R"(,"canceled":false})");
  EXPECT_TRUE(ticks_precede(h, "dup:tick", "dup:done"));
  // Once the search is done, common_scans no longer reports a hold for "dup".
  EXPECT_FALSE(common_scans().holds_for_testing("dup"));
  scan_testing::reset();
}

// One group of 40 copies in 40 folders; a large-file scan with no minimum lists every file of the
// same tree, and its order is the walk order the group must keep.
TEST(Duplicates, GroupPathsComeInWalkOrder) {
  scan_testing::reset();
  ScratchDir d;
  for (int i = 0; i < 40; ++i) d.write_text("n" + std::to_string(i) + "/copy", "same content");
  Harness h;
  ASSERT_TRUE(run_search(h, d.path(), 0).ok);
  auto groups = h.events_named("dup:group");
  ASSERT_EQ(groups.size(), 1u);
  Harness probe;
  ASSERT_TRUE(probe.call("scan_largefiles", scan_args("l", "root", d.path(), 0)).ok);
  std::vector<std::string> walk_order, reported;
  for (const auto& item : probe.events_named("large:item")) walk_order.push_back(item["path"]);
  for (const auto& p : groups[0]["paths"]) reported.push_back(p["path"]);
  EXPECT_EQ(reported, walk_order);
  scan_testing::reset();
}

// With no minimum every empty file is a copy of every other; a FIFO beside them is passed over
// instead of blocking the search for ever.
TEST(Duplicates, EmptyFilesFormOneGroupAndSpecialFilesArePassedOver) {
  scan_testing::reset();
  ScratchDir d;
  std::string e1 = d.write("e1", 0);
  std::string e2 = d.write("sub/e2", 0);
  // Only a path; the FIFO gets no writer, so a plain open of it would block.
  std::string fifo = d / "sub/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  Harness h;
  auto r = run_search(h, d.path(), 0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(groups_of(h), (std::set<std::vector<std::string>>{{e1, e2}}));
  auto g = only_event(h, "dup:group");
  EXPECT_EQ(g["hash"], "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(g["size"], 0);
  // Empty files take no space, so a group of them frees nothing.
  EXPECT_EQ(only_event(h, "dup:done")["reclaimable"], 0);
  scan_testing::reset();
}

// Two hard links to one file are two names and count as copies, while b/lonely seen a second time
// through the bind mount under mirror is the same file and must not pair with itself.
TEST(Duplicates, HardLinksAreCopiesButOneFileReachedTwiceIsNot) {
  scan_testing::reset();
  ScratchDir d;
  std::string original = d.write_text("a/file", seeded_bytes(90000, 7));
  std::string linked = d / "links/file";
  d.mkdir("links");
  // A second name for the same inode as original.
  ASSERT_EQ(link(original.c_str(), linked.c_str()), 0);
  std::string lonely = d.write_text("b/lonely", seeded_bytes(90000, 8));
  std::string copy = d.write_text("c/copy-of-lonely", seeded_bytes(90000, 8));
  std::string mirror = d.mkdir("mirror");
  // mirror shows the contents of b, so mirror/lonely reaches b/lonely by another path.
  BindMount bind(d / "b", mirror);
  if (!bind.ok()) GTEST_SKIP() << "bind mounts are not available here";

  Harness h;
  auto r = run_search(h, d.path(), 1);
  ASSERT_TRUE(r.ok) << r.error;
  // mirror/lonely is b/lonely itself: it is left out, and b/lonely pairs with its real copy only.
  std::vector<std::string> lonely_group{lonely, copy};
  std::sort(lonely_group.begin(), lonely_group.end());
  std::vector<std::string> link_group{original, linked};
  std::sort(link_group.begin(), link_group.end());
  auto groups = groups_of(h);
  EXPECT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups.count(link_group));
  bool lonely_reported = false;
  for (const auto& g : groups) {
    // The group is found by the real copy, and only its size of two is checked, so either name of
    // the mirrored file may be the one reported.
    if (std::find(g.begin(), g.end(), copy) == g.end()) continue;
    lonely_reported = true;
    EXPECT_EQ(g.size(), 2u);
  }
  EXPECT_TRUE(lonely_reported);
  scan_testing::reset();
}

// The second search is served from the tree cached by the first: a is gone and c is now a FIFO, so
// each pair loses a member and no group is left.
TEST(Duplicates, FileThatCannotBeOpenedDropsOut) {
  scan_testing::reset();
  ScratchDir d;
  std::string a = d.write_text("a", "twin content");
  d.write_text("b", "twin content");
  std::string c = d.write_text("c", "other twins");
  std::string e = d.write_text("e", "other twins");
  Harness h;
  ASSERT_TRUE(run_search(h, d.path(), 0).ok);
  ASSERT_EQ(groups_of(h).size(), 2u);
  // The cached tree still lists the files that are gone or no longer plain files.
  ASSERT_EQ(unlink(a.c_str()), 0);
  ASSERT_EQ(unlink(c.c_str()), 0);
  // c comes back under the same name as a FIFO, which is no longer a plain file.
  ASSERT_EQ(mkfifo(c.c_str(), 0644), 0);
  Harness again;
  ASSERT_TRUE(run_search(again, d.path(), 0).ok);
  EXPECT_TRUE(groups_of(again).empty());
  EXPECT_EQ(to_json_text(only_event(again, "dup:done")), R"({"scan_id":"dup","groups":0,"reclaimable":0,"canceled":false})");
  scan_testing::reset();
}

namespace {

// A sink that counts dup:group events and sets the run's cancel flag on each, keeping the dup:done
// payload; emit takes the mutex around both.
class CancelOnFirstGroup : public EventSink {
 public:
  explicit CancelOnFirstGroup(CancelFlag flag) : flag_(std::move(flag)) {}
  void emit(std::string_view event, const json& payload) override {
    std::lock_guard lock(mutex_);
    if (event == "dup:group") {
      ++groups_;
      flag_->store(true);
    }
    if (event == "dup:done") done_ = payload;
  }
  std::size_t groups() const { return groups_; }
  json done() const { return done_; }

 private:
  CancelFlag flag_;
  std::mutex mutex_;
  std::size_t groups_ = 0;
  json done_;
};

}  // namespace

TEST(Duplicates, CancelWhileHashingStopsTheSearch) {
  scan_testing::reset();
  ScratchDir d;
  constexpr std::size_t kPairs = 300;
  for (std::size_t i = 0; i < kPairs; ++i) {
    // Sizes of 4096 × (i + 1) differ for every pair, so the 300 pairs give 300 separate groups if
    // the search runs to its end.
    std::string content = seeded_bytes(4096 * (i + 1), i);
    d.write_text("p" + std::to_string(i) + "/a", content);
    d.write_text("p" + std::to_string(i) + "/b", content);
  }
  ScanRequest req;
  req.scan_id = "c";
  req.root = d.path();
  req.cancel = std::make_shared<std::atomic<bool>>(false);
  auto sink = std::make_shared<CancelOnFirstGroup>(req.cancel);
  // Runs the task on this thread with the sink; it reports success even when canceled.
  ASSERT_TRUE(scan_duplicates_task(req, AppHandle{sink}));
  EXPECT_GE(sink->groups(), 1u);
  // Fewer than kPairs groups shows that setting the flag after the first group stopped the hashing
  // early.
  EXPECT_LT(sink->groups(), kPairs);
  // The done event counts exactly the groups that went out before the stop.
  EXPECT_EQ(sink->done()["groups"], sink->groups());
  EXPECT_EQ(sink->done()["canceled"], true);
  scan_testing::reset();
}

// Opening a device can have effects of its own and opening a FIFO releases a writer waiting on it,
// so the search passes over every entry that is not a regular file before opening anything.
TEST(Duplicates, SpecialFilesAreNeverOpened) {
  scan_testing::reset();
  ScratchDir d;
  d.write("a", 0);
  d.write("b", 0);
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);
  // Making device nodes needs privilege; without it devices stays false and the test skips at its
  // end, after the FIFO was checked.
  bool devices = mknod((d / "chr").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0 &&
                 mknod((d / "blk").c_str(), S_IFBLK | 0644, makedev(7, 0)) == 0;
  // Non-blocking, so the read loop below ends once the queued events are drained instead of
  // waiting for more.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_OPEN on the folder reports each open of an entry in it, with the entry's name.
  ASSERT_GE(inotify_add_watch(watch, d.path().c_str(), IN_OPEN), 0);
  Harness h;
  ASSERT_TRUE(run_search(h, d.path(), 0).ok);
  std::set<std::string> opened;
  alignas(inotify_event) char buf[4096];
  ssize_t n;
  while ((n = read(watch, buf, sizeof buf)) > 0) {
    // Each record is an inotify_event header followed by len bytes of name, so the pointer steps
    // by both.
    for (char* p = buf; p < buf + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      // Events on the watched folder itself carry no name (len 0) and are left out.
      if (e->len) opened.insert(e->name);
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(watch);
  EXPECT_TRUE(opened.count("a"));  // the watch sees what the search opens
  EXPECT_FALSE(opened.count("fifo"));
  EXPECT_FALSE(opened.count("chr"));
  EXPECT_FALSE(opened.count("blk"));
  EXPECT_EQ(groups_of(h), (std::set<std::vector<std::string>>{{d / "a", d / "b"}}));
  scan_testing::reset();
  if (!devices) GTEST_SKIP() << "device nodes cannot be made here; the FIFO was checked";
}

// Pseudo-files report length 0 and hold content; read to their end they would pair up by content
// (or never end). As files of length 0 with content they are nobody's copies.
TEST(Duplicates, PseudoFilesOfLengthZeroFormNoGroup) {
  scan_testing::reset();
  struct stat st;
  // Skips where /proc/sys/kernel is missing or not a folder.
  if (stat("/proc/sys/kernel", &st) != 0 || !S_ISDIR(st.st_mode)) GTEST_SKIP() << "no /proc/sys here";
  Harness h;
  // No minimum, so the zero-length pseudo-files are candidates and must still form no group.
  ASSERT_TRUE(run_search(h, "/proc/sys/kernel", 0).ok);
  EXPECT_TRUE(groups_of(h).empty());
  scan_testing::reset();
}

TEST(Duplicates, CopiesDeeperThanTheSystemPathLimitAreGrouped) {
  scan_testing::reset();
  ScratchDir d;
  // DeepChain builds a chain of folders deeper than 2 × PATH_MAX, so the files under it cannot be
  // reached by one full path.
  DeepChain chain(d.path(), 2 * PATH_MAX);
  std::string a = chain.write("a", seeded_bytes(100000, 1));
  std::string b = chain.write("sub/b", seeded_bytes(100000, 1));
  std::string small1 = chain.write("c", "small");
  std::string small2 = chain.write("sub/d", "small");
  Harness h;
  // A minimum of 1 keeps the 5-byte "small" files in, so both the large and the small pair must be
  // grouped.
  ASSERT_TRUE(run_search(h, d.path(), 1).ok);
  EXPECT_EQ(groups_of(h), (std::set<std::vector<std::string>>{{a, b}, {small1, small2}}));
  scan_testing::reset();
}
